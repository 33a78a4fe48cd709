import { describe, expect, it } from 'vitest'
import { appIdentifier, launchApp } from './harness/app'
import { installApp } from './harness/install'
import { waitFor } from './harness/processes'
import { appForFile } from './harness/suite'

const { desktop, app } = appForFile()

const noticeFor = (body: string) =>
  waitFor(`the notice "${body}"`, 10_000, async () => (await app.notices()).find((notice) => notice.body === body))

describe("the page's Notification", () => {
  it('reports permission granted once the host has answered', async () => {
    expect(
      await waitFor('permission', 5000, async () => {
        const word = await app.execute<string>('return Notification.permission')
        return word === 'granted' ? word : undefined
      }),
    ).toBe('granted')
    expect(await app.execute('return Notification.requestPermission()')).toBe('granted')
  })

  it('refuses assignments to its permission', async () => {
    const outcome = await app.execute<{ message: string; word: string }>(`
      let message = ''
      try { Notification.permission = 'denied' } catch (error) { message = error instanceof TypeError && error.message }
      return { message, word: Notification.permission }
    `)
    expect(outcome).toEqual({ message: 'Readonly property', word: 'granted' })
  })

  it("shows a notice under the app's name with the constructor's title", async () => {
    await app.execute(`new Notification('Ritmora', { title: 'Not this one', body: 'From the page' })`)
    const notice = await noticeFor('From the page')
    expect(notice).toMatchObject({ appName: 'Ritmora', title: 'Ritmora' })
    // Without an installed desktop file there is no entry to attribute the notice to.
    expect(notice.hints).not.toContain('desktop-entry')
  })
})

describe('notices of an installed app', () => {
  it('name its desktop entry', async () => {
    const installed = await launchApp(desktop, { installed: await installApp(desktop.root) })
    try {
      await installed.execute(`new Notification('Ritmora', { body: 'Installed' })`)
      const notice = await waitFor('the notice', 10_000, async () =>
        (await installed.notices()).find((shown) => shown.body === 'Installed'),
      )
      expect(notice.hints).toContain(`"desktop-entry": "${appIdentifier}"`)
    } finally {
      await installed.dispose()
    }
  })
})

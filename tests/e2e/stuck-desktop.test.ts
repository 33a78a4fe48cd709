import { describe, expect, it } from 'vitest'
import { waitFor } from './harness/processes'
import { appPerTest } from './harness/suite'

// The whole file: its mock daemon stays stuck once silenced.
const { desktop, launch } = appPerTest()

describe('a notification daemon that never answers', () => {
  it('does not keep the app alive after its window closes', async () => {
    await desktop.silenceNotices()
    const app = await launch()
    await waitFor('the welcome notice sent', 10_000, async () => ((await app.notices()).length > 0 ? true : undefined))
    await app.execute(`for (let i = 0; i < 6; i++) new Notification('Ritmora', { body: 'Queued ' + i })`)
    // The page is not held up either.
    expect(await app.invoke('notificationPermissionQuery')).toEqual({ ok: true, value: true })

    const closing = Date.now()
    expect(await app.close()).toBe(0)
    expect(Date.now() - closing).toBeLessThan(5000)
  })
})

import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { launchApp, type AppSession } from './harness/app'
import { startDesktop, type Desktop } from './harness/desktop'

let desktop: Desktop
let app: AppSession
const seeded = { habits: [{ id: 'b1', name: 'Read', description: 'Ten pages', isImportant: true, log: [] }], init: true }

beforeAll(async () => {
  desktop = await startDesktop()
  app = await launchApp(desktop, { store: seeded })
})

afterAll(async () => {
  await app?.dispose()
  await desktop?.stop()
})

describe('calls from the page', () => {
  it.each([
    ['a window-changing operation', 'windowSetTitle', { title: 'Changed' }, 'Command windowSetTitle not allowed by ACL'],
    ['an operation of no service', 'webviewNavigate', { url: 'https://example.com/' }, 'Command webviewNavigate not allowed by ACL'],
    ['an unknown program command', 'selfDestruct', {}, 'Command selfDestruct not found'],
  ])('refuses %s', async (_what, cmd, args, reason) => {
    expect(await app.invoke(cmd, args)).toEqual({ ok: false, reason })
  })

  it('leaves the window title alone after a refused change', async () => {
    expect(await app.invoke('windowTitle')).toEqual({ ok: true, value: 'Ritmora' })
  })

  it('answers greet, and refuses a greet without a name without harm', async () => {
    const greeting = await app.invoke('greet', { name: 'Ada' })
    expect(greeting).toMatchObject({ ok: true })
    expect((greeting as { value: string }).value).toMatch(/^Hello, Ada! \S/)
    expect(await app.invoke('greet', { name: 7 })).toMatchObject({ ok: false })
    expect(await app.invoke('greet', { name: '' })).toMatchObject({ ok: true, value: expect.stringMatching(/^Hello, ! /) })
  })

  it('refuses a message that carries the wrong run key', async () => {
    const answer = await app.invoke('greet', { name: 'Ada' }, 'not-the-run-key-0000')
    expect(answer).toMatchObject({ ok: false, reason: expect.stringContaining('key') })
  })

  it('keeps the message handler out of the page world and of child frames', async () => {
    const reach = await app.execute<{ handler: boolean; frameBridge: boolean }>(`
      const frame = document.createElement('iframe')
      document.body.append(frame)
      const result = {
        handler: Boolean(window.webkit?.messageHandlers?.ritmora),
        frameBridge: Boolean(frame.contentWindow.__RITMORA__),
      }
      frame.remove()
      return result
    `)
    expect(reach).toEqual({ handler: false, frameBridge: false })
  })

  it('reads the store file from the user data directory', async () => {
    const opened = await app.invoke('storeOpen', { path: 'store.bin' })
    expect(opened).toMatchObject({ ok: true })
    const handle = (opened as { value: unknown }).value
    expect(await app.invoke('storeGet', { handle, key: 'habits' })).toEqual({ ok: true, value: [seeded.habits, true] })
  })

  it('carries text the host cannot take as it is without losing the call', async () => {
    // JSON.stringify writes a lone surrogate as an escape the host must repair, not reject.
    const answer = await app.invoke('greet', { name: 'A\ud800B' })
    expect(answer).toEqual({ ok: true, value: expect.stringMatching(/^Hello, A\ufffdB! /) })
  })
})

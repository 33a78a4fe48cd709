import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest'
import { launchApp, type AppSession } from './harness/app'
import { startDesktop, type Desktop } from './harness/desktop'
import { sleep, waitFor } from './harness/processes'

let desktop: Desktop
let app: AppSession | undefined

beforeAll(async () => {
  desktop = await startDesktop()
})

afterEach(async () => {
  await app?.dispose()
  app = undefined
})

afterAll(async () => {
  await desktop?.stop()
})

describe('window shortcuts', () => {
  it.each([
    ['Ctrl+Q quits', 'ctrl+q'],
    ['Ctrl+W closes the window', 'ctrl+w'],
  ])('%s with status 0, saving the writes whose delayed save has not run yet', async (_what, keys) => {
    app = await launchApp(desktop)
    await waitFor('the first start saved', 10_000, () => app!.readStore())
    // A write every 20 ms keeps restarting the 100 ms save delay, so only the exit save can
    // bring the key into the file.
    await app.execute(`
      window.__RITMORA__.invoke('storeOpen', { path: 'store.bin' }).then((handle) => {
        let sent = 0
        setInterval(() => window.__RITMORA__.invoke('storeSet', { handle, key: 'probe', value: ++sent }), 20)
      })
    `)
    await sleep(300)
    expect(await app.readStore()).not.toHaveProperty('probe')

    await app.pressInWindow(keys)
    expect(await app.exitStatus()).toBe(0)
    expect(await app.readStore()).toMatchObject({ habits: [], probe: expect.any(Number) })
  })
})

import { describe, expect, it } from 'vitest'
import { sleep, waitFor } from './harness/processes'
import { appPerTest } from './harness/suite'

const { launch } = appPerTest()

describe('window shortcuts', () => {
  it.each([
    ['Ctrl+Q quits', 'ctrl+q'],
    ['Ctrl+W closes the window', 'ctrl+w'],
  ])('%s with status 0, saving the writes whose delayed save has not run yet', async (_what, keys) => {
    const app = await launch()
    await waitFor('the first start saved', 10_000, () => app.readStore())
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

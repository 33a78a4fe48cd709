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

describe('the zoom keys', () => {
  it('zoom on top of the desktop text scale, and Ctrl+0 returns to that scale', async () => {
    const app = await launch({ textScale: 2 })
    const viewportIs = (width: number) =>
      waitFor(`a page ${width} px wide`, 10_000, async () =>
        (await app.execute<number>('return window.innerWidth')) === width ? true : undefined,
      )
    // Text twice as large: the 600 px window holds 300 px of page before any key.
    await viewportIs(300)
    for (let step = 0; step < 5; step++) await app.pressInWindow('ctrl+plus')
    await viewportIs(150)
    await app.pressInWindow('ctrl+0')
    await viewportIs(300)
  })
})

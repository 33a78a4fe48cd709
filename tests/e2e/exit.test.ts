import { execFile } from 'node:child_process'
import { mkdir, readFile } from 'node:fs/promises'
import { join } from 'node:path'
import { promisify } from 'node:util'
import { describe, expect, it } from 'vitest'
import { sleep, waitFor } from './harness/processes'
import { appPerTest } from './harness/suite'

const run = promisify(execFile)
const { launch } = appPerTest()

describe('closing the window', () => {
  it('while the page writes and loads answers every call on the main loop and exits with 0', async () => {
    const app = await launch()
    await waitFor('the first start saved', 10_000, () => app.readStore())
    // Keeps reads of a large value queued on the store, so their answers come after the loop
    // has ended, while the exit save waits behind them; test builds abort on a WebKit call
    // off the loop.
    await app.execute(`
      const invoke = window.__RITMORA__.invoke
      invoke('storeOpen', { path: 'store.bin' }).then(async (handle) => {
        await invoke('storeSet', { handle, key: 'bulk', value: Array.from({ length: 20000 }, (_, i) => 'entry ' + i) })
        const burst = () => {
          for (let i = 0; i < 50; i++) {
            invoke('storeGet', { handle, key: 'bulk' })
            fetch('/index.html?' + i).catch(() => {})
          }
          setTimeout(burst, 0)
        }
        burst()
      })
    `)
    await sleep(500)
    expect(await app.close()).toBe(0)
    expect(await readFile(join(app.home, 'driver.log'), 'utf8')).not.toContain('off the running main loop')
    expect(await app.readStore()).toMatchObject({ bulk: expect.any(Array) })
  })
})

describe('a store.bin that is a FIFO', () => {
  it('holds up neither the start nor the exit', async () => {
    const app = await launch({
      prepare: async (dataDir) => {
        await mkdir(dataDir, { recursive: true })
        await run('mkfifo', [join(dataDir, 'store.bin')])
      },
    })
    // The page got an answer from the store, whichever, and told the user.
    await waitFor('the start-up notice', 10_000, async () => ((await app.notices()).length > 0 ? true : undefined))
    const closing = Date.now()
    expect(await app.close()).toBe(0)
    expect(Date.now() - closing).toBeLessThan(5000)
  })
})

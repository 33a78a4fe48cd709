import { readdir, readFile, rename, writeFile } from 'node:fs/promises'
import { join } from 'node:path'
import { describe, expect, it } from 'vitest'
import { waitFor } from './harness/processes'
import { appPerTest } from './harness/suite'

const { launch } = appPerTest()

describe('a store file that cannot be read', () => {
  it('is kept aside, and a notice names the file it was kept as', async () => {
    const app = await launch({ store: '{"habits": [ {"name": "Read"' })
    const kept = await waitFor('the set-aside file', 10_000, async () =>
      (await readdir(app.dataDir)).find((name) => name.startsWith('store.bin.corrupt-')),
    )
    expect(await readFile(join(app.dataDir, kept), 'utf8')).toBe('{"habits": [ {"name": "Read"')
    const notice = await waitFor('the notice', 10_000, async () =>
      (await app.notices()).find((shown) => shown.body.startsWith('Ritmora could not read')),
    )
    expect(notice).toMatchObject({
      appName: 'Ritmora',
      title: 'Ritmora',
      body: `Ritmora could not read your saved habits; the old file was kept as ${kept}`,
    })
  })
})

describe('saves that fail', () => {
  it('are told once a run', async () => {
    const app = await launch()
    await waitFor('the first start saved', 10_000, () => app.readStore())
    // A file where the data folder was: no save can make the folder again, for root as for
    // anyone. (A folder where store.bin was would be set aside like any unreadable arrival.)
    await rename(app.dataDir, `${app.dataDir}.moved`)
    await writeFile(app.dataDir, '')
    await app.execute(`
      const invoke = window.__RITMORA__.invoke
      return invoke('storeOpen', { path: 'store.bin' }).then(async (handle) => {
        for (const n of [1, 2]) {
          await invoke('storeSet', { handle, key: 'probe', value: n })
          await new Promise((resolve) => setTimeout(resolve, 600))
        }
      })
    `)
    const failures = await waitFor('the notice', 10_000, async () => {
      const told = (await app.notices()).filter((notice) => notice.body.startsWith('Ritmora could not save'))
      return told.length > 0 ? told : undefined
    })
    expect(failures).toHaveLength(1)
    expect(failures[0]!.body).toContain(`could not save your changes in ${app.dataDir}`)
  })
})

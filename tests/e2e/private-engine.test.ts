import { readdir, readFile } from 'node:fs/promises'
import { join, relative } from 'node:path'
import { describe, expect, it } from 'vitest'
import { appIdentifier, machineName } from './harness/app'
import { sleep, waitFor } from './harness/processes'
import {
  SAVE_SETTLE_MS,
  addHabit,
  boardRow,
  click,
  goTo,
  habit,
  nextOpenedUrls,
  storeWith,
  todayKey,
} from './support/ui'
import { appPerTest } from './harness/suite'

const { launch } = appPerTest()

async function filesUnder(root: string): Promise<string[]> {
  const entries = await readdir(root, { recursive: true, withFileTypes: true })
  return entries
    .filter((entry) => !entry.isDirectory())
    .map((entry) => relative(root, join(entry.parentPath, entry.name)))
    .sort()
}

describe('the web engine', () => {
  // The store is the user's only data: cookies, caches, local storage and the like would be a
  // second copy the user never asked for.
  it('leaves nothing in the data, config and cache folders beside the store', async () => {
    const session = await launch({ store: storeWith([habit('Read')]) })
    await click(session, boardRow('Read'))
    await goTo(session, '/list')
    await addHabit(session, 'Walk')
    await goTo(session, '/')
    await sleep(SAVE_SETTLE_MS)
    expect(await session.close()).toBe(0)

    const folders = ['.local/share', '.config', '.cache'].map((folder) => join(session.home, folder))
    const left = (await Promise.all(folders.map(filesUnder))).map((files, i) =>
      files.map((file) => join(relative(session.home, folders[i]!), file)),
    )
    expect(left.flat().sort()).toEqual(
      [
        `.local/share/${appIdentifier}/instance.${machineName}.lock`,
        `.local/share/${appIdentifier}/store.bin`,
        // The day's backup of the store, taken at its first save.
        `.local/share/${appIdentifier}/store.bin.${todayKey()}.${machineName}.bak`,
        // Put there by the harness, as the fake default browser.
        '.local/share/applications/url-recorder.desktop',
        '.config/mimeapps.list',
      ].sort(),
    )
  })

  it('keeps its environment settings to itself', async () => {
    const session = await launch()
    const href = 'https://creativecommons.org/publicdomain/zero/1.0/'
    await goTo(session, '/legal')
    await nextOpenedUrls(session, () => click(session, `a[href="${href}"]`))
    // The recorder writes the environment after the address.
    const envFile = join(session.home, 'browser-env.txt')
    const browserEnv = await waitFor('the browser environment', 5000, async () => {
      const text = await readFile(envFile, 'utf8').catch(() => '')
      return /^HOME=/m.test(text) ? text : undefined
    })
    expect(browserEnv).not.toMatch(/^(MESA_SHADER_CACHE_DISABLE|WEBKIT_DISABLE_DMABUF_RENDERER)=/m)
  })
})

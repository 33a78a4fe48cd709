import { watch } from 'node:fs'
import { join } from 'node:path'
import { appIdentifier } from '../harness/app'
import type { Desktop } from '../harness/desktop'

/**
 * Runs `prepare` on the data folder of the next launch's home as soon as the harness creates
 * that home, well before the driver starts the app. It shapes what launchApp's `store` option
 * cannot: a store path that is a directory, or a data folder that is a plain file.
 */
export function prepareNextHome(desktop: Desktop, prepare: (dataDir: string) => Promise<void>): Promise<void> {
  return new Promise((resolve, reject) => {
    const watcher = watch(desktop.root, (_event, name) => {
      if (!name?.startsWith('home-')) return
      watcher.close()
      prepare(join(desktop.root, name, '.local/share', appIdentifier)).then(resolve, reject)
    })
  })
}

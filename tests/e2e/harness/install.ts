import { execFile } from 'node:child_process'
import { access, mkdtemp } from 'node:fs/promises'
import { dirname, join } from 'node:path'
import { promisify } from 'node:util'
import { appBinary } from './app'

const run = promisify(execFile)

/** The app as `cmake --install` lays it out for a user, staged under DESTDIR. */
export interface Installation {
  /** What the install prefix /usr became under the staging root. */
  prefix: string
  binary: string
  /** The prefix's data folder, where desktops look for entries, metainfo and icons. */
  share: string
}

// The build tree the binary under test came from: the nearest folder above it with a CMake cache.
async function buildTreeOf(binary: string): Promise<string> {
  for (let dir = dirname(binary); dir !== dirname(dir); dir = dirname(dir)) {
    if (
      await access(join(dir, 'CMakeCache.txt')).then(
        () => true,
        () => false,
      )
    )
      return dir
  }
  throw new Error(`${binary} is not inside a CMake build tree`)
}

/** Installs the binary under test with its desktop files into a fresh folder under `parent`. */
export async function installApp(parent: string): Promise<Installation> {
  const root = await mkdtemp(join(parent, 'install-'))
  await run('cmake', ['--install', await buildTreeOf(appBinary), '--prefix', '/usr'], {
    env: { ...process.env, DESTDIR: root },
  })
  const prefix = join(root, 'usr')
  return { prefix, binary: join(prefix, 'bin', 'ritmora'), share: join(prefix, 'share') }
}

import { execFile, spawn } from 'node:child_process'
import { access, constants, mkdir, mkdtemp, readFile, readlink } from 'node:fs/promises'
import { dirname, join } from 'node:path'
import { promisify } from 'node:util'
import { beforeAll, describe, expect, it } from 'vitest'
import { appIdentifier, START_MS } from './harness/app'
import { installApp, type Installation } from './harness/install'
import { isAlive, waitFor } from './harness/processes'
import { appPerTest } from './harness/suite'
import { pngSize, readPng } from './support/png'
import { waitForTexts } from './support/ui'

const run = promisify(execFile)
const { desktop, launch } = appPerTest()

let installed: Installation
beforeAll(async () => {
  installed = await installApp(desktop.root)
})

const entryFile = () => join(installed.share, 'applications', `${appIdentifier}.desktop`)
const metainfoFile = () => join(installed.share, 'metainfo', `${appIdentifier}.metainfo.xml`)

// Keys of the [Desktop Entry] group.
async function desktopEntry(): Promise<Record<string, string>> {
  const lines = (await readFile(entryFile(), 'utf8')).split('\n')
  return Object.fromEntries(lines.filter((line) => line.includes('=')).map((line) => line.split(/=(.*)/s, 2)))
}

describe('an install into a fresh prefix', () => {
  it('has a desktop entry that desktop-file-validate accepts without a remark', async () => {
    const { stdout, stderr } = await run('desktop-file-validate', [entryFile()])
    expect(stdout + stderr).toBe('')
  })

  it('has metainfo that appstreamcli validates, pedantic checks included', async () => {
    const { stdout } = await run('appstreamcli', ['validate', '--no-net', '--pedantic', metainfoFile()])
    expect(stdout).toContain('Validation was successful')
  })

  it.each([16, 24, 32, 48, 64, 128, 256, 512])('has the %i px theme icon at the size its folder says', async (size) => {
    const file = join(installed.share, 'icons/hicolor', `${size}x${size}`, 'apps', `${appIdentifier}.png`)
    expect(await pngSize(file)).toEqual([size, size])
  })

  it('has the scalable theme icon', async () => {
    const svg = await readFile(join(installed.share, 'icons/hicolor/scalable/apps', `${appIdentifier}.svg`), 'utf8')
    expect(svg).toMatch(/^<svg [^>]*viewBox="0 0 1024 1024"/)
  })

  it('names in its entry a program and an icon that the install holds', async () => {
    const entry = await desktopEntry()
    await access(join(installed.prefix, 'bin', entry.Exec), constants.X_OK)
    expect(entry.Icon).toBe(appIdentifier)
  })
})

describe('the installed app', () => {
  it('paints its board, names its entry on the welcome notice and on its window', async () => {
    const app = await launch({ installed, compositing: true })
    expect(await waitForTexts(app, '.home h2')).toEqual(['Welcome to Ritmora'])
    // The date band, 600 px wide and about 100 high, is the only patch of the sign colour; its
    // glyphs take some of it.
    const shot = join(app.home, 'board.png')
    await app.screenshot(shot)
    const picture = await readPng(shot)
    let signPixels = 0
    for (let y = 0; y < picture.height; y++)
      for (let x = 0; x < picture.width; x++) if (picture.colourAt(x, y) === 'ffd200') signPixels++
    expect(signPixels).toBeGreaterThan(600 * 50)

    const welcome = await waitFor('the welcome notice', 10_000, async () =>
      (await app.notices()).find((notice) => notice.body === 'Welcome to Ritmora!'),
    )
    expect(welcome).toMatchObject({ appName: 'Ritmora', title: 'Ritmora' })
    expect(welcome.hints).toContain(`"desktop-entry": "${appIdentifier}"`)

    // Launchers group a window under the entry whose StartupWMClass is the window's class.
    const [instance] = await app.windowClass()
    expect(instance).toBe((await desktopEntry()).StartupWMClass)
  })

  it('has the identity and version that its metainfo announces', async () => {
    const app = await launch({ installed })
    const metainfo = await readFile(metainfoFile(), 'utf8')
    const identifier = await app.invoke('appIdentifier')
    const version = await app.invoke('appVersion')
    expect(identifier).toEqual({ ok: true, value: metainfo.match(/<id>(.*?)<\/id>/)?.[1] })
    expect(version).toEqual({ ok: true, value: metainfo.match(/<release version="(.*?)"/)?.[1] })
  })

  it('starts from its desktop entry as a launcher does, in a window of the class the entry names', async () => {
    const home = await mkdtemp(join(desktop.root, 'launcher-'))
    const runtime = join(home, 'runtime')
    await mkdir(runtime, { mode: 0o700 })
    const env = {
      ...desktop.env,
      HOME: home,
      XDG_DATA_HOME: join(home, 'data'),
      XDG_CONFIG_HOME: join(home, 'config'),
      XDG_CACHE_HOME: join(home, 'cache'),
      XDG_RUNTIME_DIR: runtime,
      PATH: `${dirname(installed.binary)}:${desktop.env.PATH}`,
      XDG_DATA_DIRS: `${installed.share}:${desktop.env.XDG_DATA_DIRS}`,
    }
    // The app keeps gio's output open, so wait for gio alone rather than for its output to end.
    const launcher = spawn('gio', ['launch', entryFile()], { env, stdio: 'ignore' })
    expect(await new Promise((done) => launcher.once('exit', done))).toBe(0)
    const windowClass = (await desktopEntry()).StartupWMClass!
    const window = await waitFor('a window of the entry', START_MS, () =>
      run('xdotool', ['search', '--onlyvisible', '--classname', `^${windowClass}$`], { env }).then(
        ({ stdout }) => stdout.trim().split('\n')[0],
        () => undefined,
      ),
    )
    const { stdout } = await run('xprop', ['-id', window, '_NET_WM_PID'], { env })
    const pid = Number(stdout.match(/= (\d+)/)?.[1])
    expect(await readlink(`/proc/${pid}/exe`)).toBe(installed.binary)
    process.kill(pid, 'SIGTERM')
    await waitFor('the app to end', 10_000, () => (isAlive(pid) ? undefined : true))
  })
})

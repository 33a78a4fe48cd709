import { execFile, type ChildProcess } from 'node:child_process'
import { chmod, mkdir, mkdtemp, readFile, rm, writeFile } from 'node:fs/promises'
import { createWriteStream } from 'node:fs'
import { createRequire } from 'node:module'
import { hostname } from 'node:os'
import { dirname, join, resolve } from 'node:path'
import { promisify } from 'node:util'
import { remote } from 'webdriverio'
import { startAccessibilityReader, type AccessibilityReader } from './accessibility'
import type { Desktop } from './desktop'
import type { Installation } from './install'
import { freePort, isAlive, start, stop, waitFor, within } from './processes'

const repoRoot = resolve(import.meta.dirname, '../../..')
export const appBinary = resolve(repoRoot, process.env.RITMORA_BINARY ?? 'build/test/host/ritmora')
// The data folder's name inside XDG_DATA_HOME: the application identifier.
export const appIdentifier = 'app.ritmora.tracker'
// The host name as the app puts it in the names of the files each machine writes for itself.
export const machineName =
  hostname()
    .slice(0, 64)
    .replace(/[^A-Za-z0-9_-]/g, '_') || 'machine'

const run = promisify(execFile)
const CALL_MS = 20_000
/** How long a start of the app may take, to its window or its WebDriver session, on a busy machine. */
export const START_MS = 45_000
// How long one attempt at a new session may take, and how many are made.
const SESSION_MS = 30_000
const SESSION_ATTEMPTS = 2

// Not `error`: webdriverio turns any script result with an `error` member into a thrown error.
export type HostAnswer = { ok: true; value: unknown } | { ok: false; reason: string }

export interface LaunchOptions {
  /** store.bin as it is before the start: text as is, anything else as JSON. */
  store?: unknown
  /** Runs this installation's binary with its desktop entry, icons and metainfo on the data
   * path, as a user's launcher starts it. */
  installed?: Installation
  /** Shapes the data folder before the start, for what `store` cannot say (e.g. a folder
   * where store.bin belongs); gets the folder's path, which does not exist yet. */
  prepare?: (dataDir: string) => Promise<void>
  /** Paints through the GPU compositor, as screenshots need: a page the app paints on the CPU
   * sends WebDriver no new frame while nothing on it changes. */
  compositing?: boolean
  /** Claims the app's name on the session bus, as every launch outside the tests does. */
  unique?: boolean
  /** Runs with the accessibility bridge on an accessibility bus, read through `accessibility`. */
  accessibility?: boolean
  /** The desktop's text scale, as a larger font DPI sets it (2 draws text twice as large). */
  textScale?: number
}

export interface AppSession {
  browser: WebdriverIO.Browser
  home: string
  dataDir: string
  /** The environment the app runs in, for starting another one beside it. */
  env: Record<string, string>
  /** Runs `source` (a function body) in the page and answers its result. */
  execute<T>(source: string, ...args: unknown[]): Promise<T>
  /** Calls the host from the page through window.__RITMORA__.invoke. */
  invoke(cmd: string, args?: unknown, key?: string): Promise<HostAnswer>
  /** store.bin parsed, or undefined while it does not exist. */
  readStore(): Promise<unknown>
  notices: Desktop['notices']
  /** The app's accessibility tree, when launched with `accessibility`. */
  accessibility: AccessibilityReader | undefined
  openedUrls(): Promise<string[]>
  screenshot(file: string): Promise<void>
  axe(): Promise<AxeResults>
  /** Presses keys (xdotool names, e.g. "ctrl+w") in the focused window, as GTK sees them. */
  pressInWindow(keys: string): Promise<void>
  /** The window's X11 class hint: its instance name, then its class. */
  windowClass(): Promise<string[]>
  /** The exit status once the app has ended on its own. */
  exitStatus(): Promise<number>
  /** The app's process id, as the wrapper recorded it. */
  pid(): Promise<number>
  /** Closes the window and answers the app's exit status. */
  close(): Promise<number>
  /** Ends whatever is still running; safe to call after close. */
  dispose(): Promise<void>
}

export interface AxeResults {
  violations: { id: string; impact: string | null; help: string; nodes: { target: string[] }[] }[]
}

async function writeExecutable(file: string, text: string): Promise<void> {
  await writeFile(file, text)
  await chmod(file, 0o755)
}

// A home of its own for each launch: data, config, the fake default browser and the wrapper
// that tells us the app's exit status (the driver reaps the process it started).
async function prepareHome(desktop: Desktop, options: LaunchOptions) {
  const home = await mkdtemp(join(desktop.root, 'home-'))
  const dirs = {
    data: join(home, '.local/share'),
    config: join(home, '.config'),
    cache: join(home, '.cache'),
    runtime: join(home, 'runtime'),
    bin: join(home, 'bin'),
  }
  for (const dir of Object.values(dirs)) await mkdir(dir, { recursive: true, mode: 0o700 })

  const openedUrls = join(home, 'opened-urls.txt')
  // Also keeps the environment the browser got, last launch only.
  await writeExecutable(
    join(dirs.bin, 'ritmora-url-recorder'),
    `#!/bin/sh\nprintf '%s\\n' "$1" >> '${openedUrls}'\nenv > '${join(home, 'browser-env.txt')}'\n`,
  )
  await mkdir(join(dirs.data, 'applications'))
  await writeFile(
    join(dirs.data, 'applications', 'url-recorder.desktop'),
    '[Desktop Entry]\nType=Application\nName=URL recorder\nExec=ritmora-url-recorder %u\nNoDisplay=true\n' +
      'MimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;\n',
  )
  await writeFile(
    join(dirs.config, 'mimeapps.list'),
    '[Default Applications]\n' +
      ['http', 'https', 'mailto'].map((scheme) => `x-scheme-handler/${scheme}=url-recorder.desktop\n`).join(''),
  )

  const dataDir = join(dirs.data, appIdentifier)
  if (options.store !== undefined) {
    await mkdir(dataDir, { recursive: true })
    const text = typeof options.store === 'string' ? options.store : JSON.stringify(options.store, null, 2)
    await writeFile(join(dataDir, 'store.bin'), text)
  }
  await options.prepare?.(dataDir)

  const pidFile = join(home, 'app.pid')
  const statusFile = join(home, 'app.status')
  const installed = options.installed
  const wrapper = join(dirs.bin, 'ritmora-under-test')
  await writeExecutable(
    wrapper,
    `#!/bin/sh\n'${installed?.binary ?? appBinary}' "$@" &\necho $! > '${pidFile}'\nwait $!\necho $? > '${statusFile}'\n`,
  )

  const env: Record<string, string> = {
    ...desktop.env,
    PATH: [dirs.bin, installed && dirname(installed.binary), desktop.env.PATH].filter(Boolean).join(':'),
    // GIO takes an entry whose program is not on PATH for one that is not installed.
    XDG_DATA_DIRS: [installed?.share, desktop.env.XDG_DATA_DIRS].filter(Boolean).join(':'),
    HOME: home,
    XDG_DATA_HOME: dirs.data,
    XDG_CONFIG_HOME: dirs.config,
    XDG_CACHE_HOME: dirs.cache,
    XDG_RUNTIME_DIR: dirs.runtime,
  }
  if (options.accessibility) {
    delete env.NO_AT_BRIDGE
    delete env.GTK_A11Y
  }
  if (options.textScale !== undefined) env.GDK_DPI_SCALE = String(options.textScale)
  return { home, dataDir, openedUrls, pidFile, statusFile, wrapper, env }
}

const axeSource = async () => readFile(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8')

export async function launchApp(desktop: Desktop, options: LaunchOptions = {}): Promise<AppSession> {
  if (options.accessibility) await desktop.startAccessibility()
  const home = await prepareHome(desktop, options)
  const noticesBefore = (await desktop.notices()).length
  const driverLog = createWriteStream(join(home.home, 'driver.log'))

  const appPid = async () => Number((await readFile(home.pidFile, 'utf8').catch(() => '')).trim()) || undefined
  let driver: ChildProcess | undefined
  let accessibility: AccessibilityReader | undefined
  const endDriverAndApp = async () => {
    if (driver) await stop(driver)
    const pid = await appPid()
    if (pid && isAlive(pid)) {
      process.kill(pid, 'SIGKILL')
      // A zombie still answers signal 0 until it is reaped, so this wait may run out.
      await waitFor('the app to die', 5000, () => (isAlive(pid) ? undefined : true)).catch(() => undefined)
    }
  }
  const dispose = async () => {
    await accessibility?.stop()
    await endDriverAndApp()
  }

  const startSession = async (): Promise<WebdriverIO.Browser> => {
    const port = await freePort()
    driver = start('WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1'], {
      env: home.env,
      stdio: ['ignore', 'pipe', 'pipe'],
    })
    driver.stdout!.pipe(driverLog, { end: false })
    driver.stderr!.pipe(driverLog, { end: false })
    await waitFor('WebKitWebDriver', 10_000, async () =>
      (await fetch(`http://127.0.0.1:${port}/status`).then(
        (r) => r.ok,
        () => false,
      ))
        ? true
        : undefined,
    )
    return within(
      SESSION_MS,
      'new WebDriver session',
      remote({
        hostname: '127.0.0.1',
        port,
        path: '/',
        logLevel: 'error',
        // Starting the browser is the slowest request, the more so while other files start
        // theirs; every later call has its own limit of CALL_MS around it.
        connectionRetryTimeout: SESSION_MS,
        connectionRetryCount: 0,
        capabilities: {
          'wdio:enforceWebDriverClassic': true,
          'webkitgtk:browserOptions': {
            binary: home.wrapper,
            args: [
              '--automation',
              ...(options.compositing ? ['--compositing'] : []),
              ...(options.unique ? ['--unique'] : []),
            ],
          },
        } as WebdriverIO.Capabilities,
      }),
    )
  }

  let browser: WebdriverIO.Browser
  try {
    // With files starting theirs side by side, a driver now and then drops or never answers
    // the request for a new session while the app itself is up; such a start is made again.
    for (let attempt = 1; ; attempt++) {
      try {
        browser = await startSession()
        break
      } catch (error) {
        if (attempt === SESSION_ATTEMPTS) throw error
        driverLog.write(`the test harness: ${String(error)}; starting the driver and the app again\n`)
        await endDriverAndApp()
        // The next app's wrapper writes its own; the killed one's must not stand for it.
        await waitFor('the wrapper to end', 5000, async () =>
          (await readFile(home.statusFile, 'utf8').catch(() => '')) === '' ? undefined : true,
        ).catch(() => undefined)
        await Promise.all([rm(home.pidFile, { force: true }), rm(home.statusFile, { force: true })])
      }
    }
    await within(
      CALL_MS,
      'first page load',
      // The UI mounts once the stored habits are in, a moment after the document has loaded.
      waitFor('the UI mounted', CALL_MS, async () =>
        (await browser.execute(
          () => document.readyState === 'complete' && document.querySelector('[data-v-app]') !== null,
        ))
          ? true
          : undefined,
      ),
    )
    if (options.accessibility) accessibility = await startAccessibilityReader(home.env)
  } catch (error) {
    await dispose()
    throw error
  }

  const exitStatus = () =>
    waitFor('the app to exit', 15_000, async () => {
      const text = (await readFile(home.statusFile, 'utf8').catch(() => '')).trim()
      return text === '' ? undefined : Number(text)
    })

  const x11 = (command: string, ...args: string[]) =>
    within(CALL_MS, `${command} ${args[0]}`, run(command, args, { env: home.env }))
  const windowId = async () => {
    const { stdout } = await x11('xdotool', 'search', '--onlyvisible', '--name', '^Ritmora$')
    return stdout.trim().split('\n')[0]
  }

  const execute = <T>(source: string, ...args: unknown[]) =>
    within(CALL_MS, 'execute', browser.execute(source, ...args) as Promise<T>)

  const session: AppSession = {
    browser,
    home: home.home,
    env: home.env,
    dataDir: home.dataDir,
    execute,
    invoke: (cmd, args = {}, key) =>
      within(
        CALL_MS,
        `invoke ${cmd}`,
        browser.executeAsync<HostAnswer, [string, unknown, string | null]>(
          (cmd: string, args: unknown, key: string | null, done: (answer?: HostAnswer) => void) => {
            const call = key === null ? window.__RITMORA__.invoke(cmd, args) : invokeWithKey(cmd, args, key)
            call.then(
              (value) => done({ ok: true, value }),
              (reason) => done({ ok: false, reason: String(reason) }),
            )

            // Goes around bridge.js, so the call reaches the relay carrying a key of our choice.
            function invokeWithKey(cmd: string, args: unknown, key: string): Promise<unknown> {
              return new Promise((resolve, reject) => {
                const id = 1_000_000 + Math.floor(Math.random() * 1_000_000)
                const onReply = (event: Event) => {
                  const reply = JSON.parse((event as CustomEvent<string>).detail)
                  if (reply.id !== id) return
                  window.removeEventListener('ritmora:reply', onReply)
                  if (reply.ok) resolve(reply.value)
                  else reject(reply.value)
                }
                window.addEventListener('ritmora:reply', onReply)
                const detail = `${JSON.stringify({ id, key, cmd })}\n${JSON.stringify(args)}`
                window.dispatchEvent(new CustomEvent('ritmora:call', { detail }))
              })
            }
          },
          cmd,
          args,
          key ?? null,
        ) as Promise<HostAnswer>,
      ),
    readStore: async () => {
      const text = await readFile(join(home.dataDir, 'store.bin'), 'utf8').catch(() => undefined)
      return text === undefined ? undefined : JSON.parse(text)
    },
    notices: async () => (await desktop.notices()).slice(noticesBefore),
    accessibility,
    openedUrls: async () =>
      (await readFile(home.openedUrls, 'utf8').catch(() => '')).split('\n').filter((line) => line !== ''),
    screenshot: async (file) => {
      // The first frame after a change can still be the old one.
      await within(
        CALL_MS,
        'two frames',
        browser.executeAsync((done: () => void) => {
          requestAnimationFrame(() => requestAnimationFrame(() => done()))
        }),
      )
      await within(CALL_MS, 'screenshot', browser.saveScreenshot(file))
    },
    axe: async () => {
      await execute(await axeSource())
      return within(
        CALL_MS * 2,
        'axe',
        browser.executeAsync((done: (results: AxeResults) => void) => {
          const axe = (window as unknown as { axe: { run: (...args: unknown[]) => Promise<AxeResults> } }).axe
          axe
            .run(document, {
              runOnly: {
                type: 'tag',
                values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'wcag22aa', 'best-practice'],
              },
            })
            .then((results) =>
              done({
                violations: results.violations.map(({ id, impact, help, nodes }) => ({
                  id,
                  impact,
                  help,
                  nodes: nodes.map(({ target }) => ({ target })),
                })),
              }),
            )
        }) as Promise<AxeResults>,
      )
    },
    pressInWindow: async (keys) => {
      // WebDriver's own key actions go straight to the page and never reach GTK's shortcuts.
      const window = await windowId()
      await x11('xdotool', 'windowfocus', '--sync', window)
      await x11('xdotool', 'key', '--clearmodifiers', keys)
    },
    windowClass: async () => {
      const { stdout } = await x11('xprop', '-id', await windowId(), 'WM_CLASS')
      return [...stdout.matchAll(/"([^"]*)"/g)].map(([, name]) => name)
    },
    exitStatus,
    pid: () => waitFor('the app to start', 10_000, appPid),
    close: async () => {
      // The window goes away with its last session command, so an error here is expected.
      await within(CALL_MS, 'close window', browser.closeWindow()).catch(() => undefined)
      const status = await exitStatus()
      await within(CALL_MS, 'end session', browser.deleteSession()).catch(() => undefined)
      await dispose()
      return status
    },
    dispose,
  }
  return session
}

declare global {
  interface Window {
    __RITMORA__: { invoke(cmd: string, args?: unknown): Promise<unknown> }
  }
}

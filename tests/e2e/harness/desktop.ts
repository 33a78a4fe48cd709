import { execFile, type ChildProcess } from 'node:child_process'
import { mkdtemp, mkdir, readFile, rm, symlink } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { promisify } from 'node:util'
import { startAccessibilityBus } from './accessibility'
import { start, stop, waitFor } from './processes'

const run = promisify(execFile)

/** A notice as the mock notification daemon received it. */
export interface CapturedNotice {
  appName: string
  title: string
  body: string
  hints: string
}

/**
 * A private desktop for one test file: a virtual display, a session bus with nothing on it
 * but a mock notification daemon, and shared data dirs that hide the machine's applications.
 */
export interface Desktop {
  root: string
  env: Record<string, string>
  /** Everything the mock daemon was asked to show, oldest first. */
  notices(): Promise<CapturedNotice[]>
  /** Starts the accessibility bus once, for apps that are to be read by a screen reader. */
  startAccessibility(): Promise<void>
  /** From now on the mock daemon logs each Notify call and never answers it, as a hung one. */
  silenceNotices(): Promise<void>
  stop(): Promise<void>
}

async function startDisplay(): Promise<{ xvfb: ChildProcess; display: string }> {
  const xvfb = start('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  })
  const number = await new Promise<string>((resolve, reject) => {
    let text = ''
    xvfb.stdio[3]!.on('data', (chunk: Buffer) => {
      text += chunk.toString()
      if (text.includes('\n')) resolve(text.trim())
    })
    xvfb.once('exit', (code) => reject(new Error(`Xvfb ended with status ${code}`)))
  })
  return { xvfb, display: `:${number}` }
}

// Shared with the benchmarks: nothing (no accessibility bus) is ever activated on it.
const sessionBusConfig = fileURLToPath(new URL('./session-bus.conf', import.meta.url))

async function startBus(): Promise<{ bus: ChildProcess; address: string }> {
  const bus = start('dbus-daemon', [`--config-file=${sessionBusConfig}`, '--nofork', '--print-address=1'], {
    stdio: ['ignore', 'pipe', 'ignore'],
  })
  const address = await new Promise<string>((resolve, reject) => {
    let text = ''
    bus.stdout!.on('data', (chunk: Buffer) => {
      text += chunk.toString()
      if (text.includes('\n')) resolve(text.trim())
    })
    bus.once('exit', (code) => reject(new Error(`dbus-daemon ended with status ${code}`)))
  })
  return { bus, address }
}

async function startNotificationDaemon(env: Record<string, string>, log: string): Promise<ChildProcess> {
  const daemon = start(
    '/usr/bin/python3',
    ['-m', 'dbusmock', '--session', '--template', 'notification_daemon', '--logfile', log],
    {
      env,
    },
  )
  await waitFor('the mock notification daemon', 15_000, async () => {
    const { stdout } = await run(
      'gdbus',
      [
        'call',
        '--session',
        '--dest',
        'org.freedesktop.DBus',
        '--object-path',
        '/org/freedesktop/DBus',
        '--method',
        'org.freedesktop.DBus.NameHasOwner',
        'org.freedesktop.Notifications',
      ],
      { env },
    )
    return stdout.includes('true') ? true : undefined
  })
  return daemon
}

// The mock logs `<time> Notify "app" id "icon" "summary" "body" [actions] {hints} timeout`.
const noticeLine = /^\S+ Notify "(.*?)" \d+ ".*?" "(.*?)" "(.*?)" \[.*?\] (\{.*\}) -?\d+$/

export function parseNoticeLog(text: string): CapturedNotice[] {
  return text
    .split('\n')
    .map((line) => noticeLine.exec(line))
    .filter((match): match is RegExpExecArray => match !== null)
    .map(([, appName, title, body, hints]) => ({ appName, title, body, hints }))
}

export async function startDesktop(): Promise<Desktop> {
  const root = await mkdtemp(join(tmpdir(), 'ritmora-e2e-'))
  // The shared MIME database, schemas and icons, but none of the machine's applications.
  const shared = join(root, 'share')
  await mkdir(shared)
  for (const kept of ['mime', 'glib-2.0', 'icons']) await symlink(join('/usr/share', kept), join(shared, kept))

  const { xvfb, display } = await startDisplay()
  const { bus, address } = await startBus()
  const env: Record<string, string> = {
    PATH: process.env.PATH ?? '/usr/bin:/bin',
    LANG: 'C.UTF-8',
    DISPLAY: display,
    DBUS_SESSION_BUS_ADDRESS: address,
    XDG_DATA_DIRS: shared,
    XDG_CONFIG_DIRS: '/etc/xdg',
    // Only an app launched to be read by a screen reader gets the accessibility bridge.
    NO_AT_BRIDGE: '1',
    GTK_A11Y: 'none',
  }
  const noticeLog = join(root, 'notices.log')
  const daemon = await startNotificationDaemon(env, noticeLog)
  let accessibilityBus: Promise<ChildProcess> | undefined

  return {
    root,
    env,
    notices: async () => parseNoticeLog(await readFile(noticeLog, 'utf8').catch(() => '')),
    startAccessibility: async () => {
      accessibilityBus ??= startAccessibilityBus(env)
      await accessibilityBus
    },
    silenceNotices: async () => {
      await run(
        'gdbus',
        [
          'call',
          '--session',
          '--dest',
          'org.freedesktop.Notifications',
          '--object-path',
          '/org/freedesktop/Notifications',
          '--method',
          'org.freedesktop.DBus.Mock.AddMethod',
          'org.freedesktop.Notifications',
          'Notify',
          'susssasa{sv}i',
          'u',
          '__import__("time").sleep(3600)',
        ],
        { env },
      )
    },
    stop: async () => {
      if (accessibilityBus) await stop(await accessibilityBus)
      await stop(daemon)
      await stop(bus)
      await stop(xvfb)
      // The web process may still be writing its cache for a moment.
      await rm(root, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 })
    },
  }
}

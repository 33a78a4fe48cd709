import { execFile } from 'node:child_process'
import { rm } from 'node:fs/promises'
import { join } from 'node:path'
import { promisify } from 'node:util'
import { describe, expect, it } from 'vitest'
import { appBinary, machineName, type AppSession } from './harness/app'
import { start, stop, waitFor } from './harness/processes'
import { appPerTest } from './harness/suite'
import { boardRow, boardSections, click, habit, storeFileTimes, storeWith, todayKey, waitForTexts } from './support/ui'

const run = promisify(execFile)
const { launch } = appPerTest()

// A launch by hand beside the running app, as a second click in a launcher makes it.
async function launchAgain(app: AppSession, env: Record<string, string> = {}) {
  const started = Date.now()
  const outcome = await run(appBinary, [], { env: { ...app.env, ...env }, timeout: 20_000 }).then(
    ({ stderr }) => ({ status: 0, stderr }),
    (error: { code?: number; stderr?: string }) => ({ status: error.code, stderr: error.stderr ?? '' }),
  )
  return { ...outcome, ms: Date.now() - started }
}

// The first app goes on working after the second has ended, and its tick reaches the file.
async function tickAndClose(app: AppSession) {
  await click(app, boardRow('Read'))
  await waitFor('the tick on the board', 10_000, async () =>
    (await boardSections(app)).some((section) => section.heading === 'Done today') ? true : undefined,
  )
  // The page sends the write after the frame that shows the tick, so a close at once could beat it.
  await waitFor('the tick in the file', 10_000, async () => {
    const stored = (await app.readStore()) as { habits: { log: string[] }[] } | undefined
    return stored?.habits[0]?.log.includes(todayKey()) ? true : undefined
  })
  expect(await app.close()).toBe(0)
  expect(await app.readStore()).toMatchObject({ habits: [{ name: 'Read', log: [todayKey()] }] })
}

describe('a second launch', () => {
  it('on the same desktop hands over to the running app and ends with 0, leaving the data alone', async () => {
    const app = await launch({ store: storeWith([habit('Read')]), unique: true })
    await waitForTexts(app, '.home label')
    const before = await storeFileTimes(app)

    const second = await launchAgain(app)
    expect(second).toMatchObject({ status: 0, stderr: '' })
    expect(second.ms).toBeLessThan(10_000)
    expect(await storeFileTimes(app)).toEqual(before)
    await tickAndClose(app)
  })

  it('where no session bus answers is refused by the lock on the data folder', async () => {
    // Without uniqueness the first holds only the lock, as it would without a bus.
    const app = await launch({ store: storeWith([habit('Read')]) })
    await waitForTexts(app, '.home label')
    const before = await storeFileTimes(app)

    const second = await launchAgain(app, { DBUS_SESSION_BUS_ADDRESS: 'unix:path=/nonexistent/bus' })
    expect(second.status).toBe(101)
    expect(second.stderr).toContain(`Ritmora is already running on the data in ${app.dataDir}`)
    expect(await storeFileTimes(app)).toEqual(before)
    await tickAndClose(app)
  })

  it('beside a first instance that stopped answering ends within seconds with one line', async () => {
    const app = await launch({ store: storeWith([habit('Read')]), unique: true })
    await waitForTexts(app, '.home label')
    const first = await app.pid()
    process.kill(first, 'SIGSTOP')
    try {
      const second = await launchAgain(app)
      expect(second.status).toBe(101)
      expect(second.stderr.trim().split('\n')).toEqual([
        'Ritmora is already running but has not answered for 3 seconds; end it, or wait and try again',
      ])
      expect(second.ms).toBeLessThan(8_000)
    } finally {
      process.kill(first, 'SIGCONT')
    }
    await tickAndClose(app)
  })

  it('on a session bus that stopped answering ends within seconds with one line', async () => {
    const app = await launch({ store: storeWith([habit('Read')]) })
    await waitForTexts(app, '.home label')
    const bus = start('dbus-daemon', ['--session', '--nofork', '--print-address=1'], {
      stdio: ['ignore', 'pipe', 'ignore'],
    })
    try {
      const address = await new Promise<string>((resolve) =>
        bus.stdout!.once('data', (chunk: Buffer) => resolve(chunk.toString().trim())),
      )
      bus.kill('SIGSTOP')
      const second = await launchAgain(app, { DBUS_SESSION_BUS_ADDRESS: address })
      expect(second.status).toBe(101)
      expect(second.stderr.trim().split('\n')).toEqual([`Ritmora is already running on the data in ${app.dataDir}`])
      expect(second.ms).toBeLessThan(8_000)
    } finally {
      bus.kill('SIGCONT')
      await stop(bus)
    }
    await tickAndClose(app)
  })

  it('still meets the lock after the data folder was deleted and a save brought it back', async () => {
    const app = await launch({ store: storeWith([habit('Read')]) })
    await waitForTexts(app, '.home label')
    await rm(app.dataDir, { recursive: true, force: true })
    await click(app, boardRow('Read'))
    // The habit's log, not the file: its init key holds today's date too.
    await waitFor('the tick in a new file', 10_000, async () => {
      const stored = (await app.readStore()) as { habits: { log: string[] }[] } | undefined
      return stored?.habits[0]?.log.includes(todayKey()) ? true : undefined
    })
    const second = await launchAgain(app, { DBUS_SESSION_BUS_ADDRESS: 'unix:path=/nonexistent/bus' })
    expect(second.status).toBe(101)
    expect(second.stderr).toContain(`Ritmora is already running on the data in ${app.dataDir}`)
    expect(await app.close()).toBe(0)
  })

  it('while a previous Ritmora is still in its exit save says so at once and ends', async () => {
    const app = await launch({ store: storeWith([habit('Read')]) })
    await waitForTexts(app, '.home label')
    expect(await app.close()).toBe(0)
    // What a host holds once its window has closed and it saves: the lock, without the mark of
    // an open window (a shared lock on the first byte).
    const holder = start(
      'python3',
      [
        '-c',
        'import fcntl, os, sys, time\n' +
          'fd = os.open(sys.argv[1], os.O_RDWR)\n' +
          'fcntl.flock(fd, fcntl.LOCK_EX)\n' +
          'print("held", flush=True)\n' +
          'time.sleep(60)',
        join(app.dataDir, `instance.${machineName}.lock`),
      ],
      { stdio: ['ignore', 'pipe', 'inherit'] },
    )
    try {
      await new Promise<void>((resolve, reject) => {
        holder.stdout!.once('data', () => resolve())
        holder.once('exit', (code) => reject(new Error(`the lock holder ended with status ${code}`)))
      })
      const second = await launchAgain(app)
      expect(second.status).toBe(101)
      expect(second.stderr).toBe(
        `the previous Ritmora is still saving the data in ${app.dataDir}; start it again once it has ended\n`,
      )
      expect(second.ms).toBeLessThan(3_000)
    } finally {
      await stop(holder)
    }
  })
})

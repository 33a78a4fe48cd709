import { execFile } from 'node:child_process'
import { readdir, readFile } from 'node:fs/promises'
import { join } from 'node:path'
import { promisify } from 'node:util'
import { describe, expect, it } from 'vitest'
import { walk } from './harness/accessibility'
import type { AppSession } from './harness/app'
import { isAlive, sleep, waitFor } from './harness/processes'
import { appPerTest } from './harness/suite'
import { boardRow, click, habit, savedStore, storeWith, todayKey, waitForTexts } from './support/ui'

const run = promisify(execFile)
const { desktop, launch } = appPerTest()

// The app's live children by name ("comm" is cut to 15 characters).
async function childrenOf(app: AppSession): Promise<{ pid: number; name: string }[]> {
  const parent = await app.pid()
  const children = []
  for (const entry of await readdir('/proc')) {
    const stat = await readFile(`/proc/${entry}/stat`, 'utf8').catch(() => '')
    const [, pid, name, state, ppid] = /^(\d+) \((.*)\) (\S) (\d+)/.exec(stat) ?? []
    if (state !== undefined && state !== 'Z' && Number(ppid) === parent)
      children.push({ pid: Number(pid), name: name! })
  }
  return children
}

// The app's live WebKitWebProcess child.
const webProcessOf = (app: AppSession): Promise<number> =>
  waitFor('the web process', 10_000, async () => {
    return (await childrenOf(app)).find((child) => child.name === 'WebKitWebProces')?.pid
  })

const x11 = async (...args: string[]) => (await run('xdotool', args, { env: desktop.env })).stdout.trim()

// The app's visible dialogs, by the window type GTK gives them.
const dialogs = async (app: AppSession) => {
  const ids = (await x11('search', '--onlyvisible', '--pid', String(await app.pid()), '.*').catch(() => ''))
    .split('\n')
    .filter((id) => id !== '')
  const types = await Promise.all(
    ids.map(async (id) => {
      const { stdout } = await run('xprop', ['-id', id, '_NET_WM_WINDOW_TYPE'], { env: desktop.env })
      return stdout.includes('_NET_WM_WINDOW_TYPE_DIALOG')
    }),
  )
  return ids.filter((_, at) => types[at])
}

// WebDriver ends its session when the page crashes, so the reloaded board is read the way a
// screen reader reads it.
const doneTodayAsRead = (app: AppSession) =>
  waitFor('the board with Read done', 15_000, async () => {
    const nodes = [...walk(await app.accessibility!.tree())]
    const done = nodes.some((node) => node.role === 'heading' && node.name === 'Done today')
    const rows = nodes.filter((node) => node.role === 'check box').map((node) => node.name)
    return done ? rows : undefined
  })

const welcomes = async (app: AppSession) =>
  (await app.notices()).filter((notice) => notice.body === 'Welcome back to Ritmora!').length

describe('a web process that dies', () => {
  it('is replaced by a reloaded UI with the data; a second death soon after asks the user', async () => {
    const app = await launch({ store: storeWith([habit('Read')]), accessibility: true })
    await waitForTexts(app, '.home label')
    await click(app, boardRow('Read'))
    await doneTodayAsRead(app)
    await waitFor('the welcome', 10_000, async () => ((await welcomes(app)) === 1 ? true : undefined))

    const first = await webProcessOf(app)
    process.kill(first, 'SIGKILL')
    // A new page runs the start-up again, welcome included, and finds the tick in the host.
    await waitFor('the welcome of the reloaded page', 15_000, async () =>
      (await welcomes(app)) === 2 ? true : undefined,
    )
    const second = await webProcessOf(app)
    expect(second).not.toBe(first)
    expect(await doneTodayAsRead(app)).toEqual(['Read'])

    // Dying again at once is a page that cannot run: the user is asked instead of a reload loop.
    process.kill(second, 'SIGKILL')
    const [dialog] = await waitFor('a dialog beside the window', 10_000, async () => {
      const found = await dialogs(app)
      return found.length > 0 ? found : undefined
    })
    // Read out by what it says, not as a bare "Error".
    expect(
      await waitFor('the dialog in the tree', 10_000, async () => (await app.accessibility!.dialogs())[0]),
    ).toEqual({
      role: 'alert',
      name: "Ritmora's window stopped working",
      description: 'The page ended twice in a short time. Your habits are kept and are saved when Ritmora closes.',
    })
    await x11('windowfocus', '--sync', dialog!)
    await x11('key', 'Escape')
    expect(await app.exitStatus()).toBe(0)
    expect(await savedStore(app)).toMatchObject({ habits: [{ name: 'Read', log: [todayKey()] }] })
  })

  it('at the end signal to the whole process group, as a logout sends it, reloads nothing', async () => {
    const app = await launch({ store: storeWith([habit('Read')]) })
    await waitForTexts(app, '.home label')
    await click(app, boardRow('Read'))
    // The habit's log, not the file: its init key holds today's date too.
    await waitFor('the tick in the file', 10_000, async () => {
      const stored = (await app.readStore()) as { habits: { log: string[] }[] } | undefined
      return stored?.habits[0]?.log.includes(todayKey()) ? true : undefined
    })
    await webProcessOf(app)
    const children = await childrenOf(app)
    const started = new Set(children.map((child) => child.pid))
    const host = await app.pid()
    for (const pid of [host, ...started]) process.kill(pid, 'SIGTERM')
    // Any process started from now on would be a reload.
    const late = new Set<number>()
    const deadline = Date.now() + 15_000
    while (isAlive(host) && Date.now() < deadline) {
      for (const child of await childrenOf(app).catch(() => [])) if (!started.has(child.pid)) late.add(child.pid)
      await sleep(20)
    }
    expect(await app.exitStatus()).toBe(0)
    expect([...late]).toEqual([])
    expect(await readFile(join(app.home, 'driver.log'), 'utf8')).not.toContain('reloading the UI')
    expect(await savedStore(app)).toMatchObject({ habits: [{ name: 'Read', log: [todayKey()] }] })
  })
})

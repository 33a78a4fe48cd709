import { execFile } from 'node:child_process'
import { mkdir, mkdtemp, readdir, readFile, rm, stat, writeFile } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { promisify } from 'node:util'
import { describe, expect, it } from 'vitest'
import { appBinary, appIdentifier, type AppSession } from './harness/app'
import { sleep, waitFor } from './harness/processes'
import { appPerTest } from './harness/suite'
import {
  addHabit,
  boardSections,
  habit,
  SAVE_SETTLE_MS,
  savedStore,
  type StoredHabit,
  storeFileTimes,
  storeWith,
  texts,
  todayKey,
  waitForRoute,
  waitForTexts,
} from './support/ui'

const run = promisify(execFile)
const { desktop, launch } = appPerTest()

const noticeBodies = async (session: AppSession, count = 1) =>
  waitFor(`${count} notice(s)`, 10_000, async () => {
    const bodies = (await session.notices()).map((notice) => notice.body)
    return bodies.length >= count ? bodies : undefined
  })

const storeText = (session: AppSession) => readFile(join(session.dataDir, 'store.bin'), 'utf8')

describe('a first start', () => {
  it('writes an empty collection and the day of the first start, and welcomes the user', async () => {
    const session = await launch()
    const stored = await waitFor('store.bin', 10_000, () => session.readStore())
    expect(stored).toEqual({ habits: [], init: todayKey() })
    expect(await noticeBodies(session)).toEqual(['Welcome to Ritmora!'])
    expect((await session.notices())[0]).toMatchObject({ appName: 'Ritmora', title: 'Ritmora' })
    // The file is written pretty-printed, as a person can read it.
    expect(await storeText(session)).toContain('\n  "habits": []')
  })
})

// Read and 40 other habits, each done on every one of the last 5000 days: a store of a few
// megabytes, whose write goes to the host in parts.
const history = Array.from({ length: 5000 }, (_, back) => new Date(Date.now() - (5000 - back) * 86_400_000)).map(
  (day) => day.toISOString().slice(0, 10),
)
const yearsOfHabits = () => [
  habit('Read', { log: history }),
  ...Array.from({ length: 40 }, (_, i) => habit(`Habit ${i}`, { log: history })),
]

describe('a habit added and ticked', () => {
  it('is saved a moment after the tick and comes back after a restart', async () => {
    const first = await launch()
    await waitForTexts(first, '.home h1')
    await addHabit(first, 'Drink water', 'Eight glasses', true)
    await first.execute('location.hash = "#/"')
    await waitForRoute(first, '/')
    // Let the save of the addition pass, so the next one is the tick's.
    await sleep(SAVE_SETTLE_MS)
    const before = await storeFileTimes(first)
    const tickedAt = await first.execute<number>(`
      const row = [...document.querySelectorAll('.home label')].find((label) => label.textContent.includes('Drink water'))
      row.click()
      return Date.now()`)
    const saved = await waitFor('the save after the tick', 5000, async () => {
      const now = await storeFileTimes(first)
      return now && now.modified !== before?.modified ? now : undefined
    })
    // The store waits out its 100 ms timer before it saves, and does not wait much longer.
    expect(saved.modified - tickedAt).toBeGreaterThanOrEqual(90)
    expect(saved.modified - tickedAt).toBeLessThan(2000)
    const stored = (await first.readStore()) as { habits: { name: string; log: string[] }[] }
    expect(stored.habits).toMatchObject([
      { name: 'Drink water', description: 'Eight glasses', isImportant: true, log: [todayKey()] },
    ])

    const text = await storeText(first)
    expect(await first.close()).toBe(0)

    const second = await launch({ store: text })
    const done = await waitFor('the stored habit on the board', 10_000, async () => {
      const sections = await boardSections(second)
      return sections.length > 0 ? sections : undefined
    })
    expect(done).toEqual([{ heading: 'Done today', rows: [{ number: '', title: 'Drink water' }] }])
    expect(await noticeBodies(second)).toEqual(['Welcome back to Ritmora!'])
  })
})

describe('a tick just before the app is asked to end', () => {
  const pressing = (keys: string) => (session: AppSession) => session.pressInWindow(keys)
  const signalling = (signal: NodeJS.Signals) => async (session: AppSession) => {
    process.kill(Number(await readFile(join(session.home, 'app.pid'), 'utf8')), signal)
  }
  it.each([
    ['Ctrl+Q', pressing('ctrl+q')],
    ['Ctrl+W', pressing('ctrl+w')],
    ['SIGTERM', signalling('SIGTERM')],
  ])('is saved when %s comes while the page is still busy with the tick', async (_what, end) => {
    const session = await launch({ store: storeWith([habit('Read')]) })
    await waitForTexts(session, '.home label')
    // The page stays busy after the click, so its write cannot go before the request to end.
    await session.execute(`setTimeout(() => {
      document.querySelector('.home label').click()
      const end = performance.now() + 1500
      while (performance.now() < end);
    }, 0)`)
    await end(session)
    expect(await session.exitStatus()).toBe(0)
    expect(await session.readStore()).toMatchObject({ habits: [{ name: 'Read', log: [todayKey()] }] })
  })

  // Years of history make the write long enough to go in parts: closing must not cut it short.
  it('is saved with a store of a few megabytes when Ctrl+Q follows the click at once', async () => {
    const session = await launch({ store: storeWith(yearsOfHabits()) })
    await waitForTexts(session, '.home label')
    await session.execute(`document.querySelector('.home label').click()`)
    await session.pressInWindow('ctrl+q')
    expect(await session.exitStatus()).toBe(0)
    const saved = (await session.readStore()) as { habits: { name: string; log: string[] }[] }
    expect(saved.habits).toHaveLength(41)
    const read = saved.habits.find((entry) => entry.name === 'Read')
    expect(read?.log.slice(-2)).toEqual([history.at(-1), todayKey()])
    expect(saved.habits.filter((entry) => entry.log.length === history.length)).toHaveLength(40)
  })
})

// A hidden window gets no frames: the write of years of history, which goes in parts, must land.
describe('a tick while the window is hidden', () => {
  it('is saved with a store of a few megabytes', async () => {
    const session = await launch({ store: storeWith(yearsOfHabits()) })
    await waitForTexts(session, '.home label')
    const { stdout } = await run('xdotool', ['search', '--onlyvisible', '--name', '^Ritmora$'], { env: session.env })
    await run('xdotool', ['windowunmap', '--sync', stdout.trim().split('\n')[0]!], { env: session.env })
    await waitFor('the page hidden', 10_000, async () =>
      (await session.execute<string>('return document.visibilityState')) === 'hidden' ? true : undefined,
    )
    await session.execute(`document.querySelector('.home label').click()`)
    const saved = await waitFor('the tick saved', 15_000, async () => {
      const habits = ((await session.readStore()) as { habits: StoredHabit[] }).habits
      return habits[0]?.log.length === history.length + 1 ? habits : undefined
    })
    expect(saved[0]?.log.slice(-2)).toEqual([history.at(-1), todayKey()])
    expect(saved.filter((entry) => entry.log.length === history.length)).toHaveLength(40)
  })
})

// The page is handed logs of plain days packed; every other log must arrive as it was stored.
describe('a store of logs of every kind', () => {
  const today = todayKey()
  const days = ['1900-01-01', '1900-03-01', '2000-02-29', '2024-02-29', '2026-12-31']
  const kinds = () => [
    habit('Days', { log: [...days, days[0]!] }),
    habit('Done today', { log: [...days, today] }),
    habit('Odd entries', { log: ['1899-12-31', '2025-02-30', today, 'abc'] }),
    habit('Empty', { log: [] }),
    { ...habit('No log'), log: undefined },
  ]
  it.each([
    ['with every log a list', []],
    ['with a log that is no list', [{ ...habit('Text log'), log: 'abc' }]],
  ])('loads %s as stored and writes back only the tick', async (_what, extra) => {
    const stored = [...kinds(), ...extra] as StoredHabit[]
    const session = await launch({ store: storeWith(stored) })
    await waitForTexts(session, '.home label')
    const sections = await boardSections(session)
    expect(sections.find((section) => section.heading === 'Done today')?.rows.map((row) => row.title)).toEqual([
      'Done today',
      'Odd entries',
    ])
    await session.execute(`
      const row = [...document.querySelectorAll('.home label')].find((label) => label.textContent.includes('Days'))
      row.click()`)
    const saved = await waitFor('the tick saved', 10_000, async () => {
      const habits = ((await session.readStore()) as { habits: StoredHabit[] }).habits
      return habits[0]?.log.length === days.length + 2 ? habits : undefined
    })
    expect(saved).toEqual([{ ...stored[0], log: [...days, days[0], today] }, ...stored.slice(1)])
  })
})

describe('a store holding only the day of the first start', () => {
  it('loads nothing, writes nothing at start-up and welcomes the user back', async () => {
    const session = await launch({ store: { init: '2024-02-29' } })
    const before = await storeText(session)
    const times = await storeFileTimes(session)
    expect(await noticeBodies(session)).toEqual(['Welcome back to Ritmora!'])
    await sleep(1000)
    expect(await texts(session, 'h2')).toEqual(['Welcome to Ritmora'])
    expect(await storeText(session)).toBe(before)
    expect(await storeFileTimes(session)).toEqual(times)
  })

  it('writes the collection with the first change', async () => {
    const session = await launch({ store: { init: '2024-02-29' } })
    await noticeBodies(session)
    await addHabit(session, 'Walk')
    expect(await savedStore(session)).toMatchObject({ init: '2024-02-29', habits: [{ name: 'Walk', log: [] }] })
  })
})

describe('a store file that does not hold a store', () => {
  it.each([
    ['text that is not JSON', async (dataDir: string) => writeFile(join(dataDir, 'store.bin'), '{"habits": [')],
    ['a JSON list', async (dataDir: string) => writeFile(join(dataDir, 'store.bin'), '[1, 2]')],
    [
      'a directory',
      async (dataDir: string) => {
        await mkdir(join(dataDir, 'store.bin'), { recursive: true })
        await writeFile(join(dataDir, 'store.bin', 'keep-me'), 'still here')
      },
    ],
  ])('is kept aside when it is %s, and the app starts afresh', async (_what, shape) => {
    const session = await launch({
      prepare: async (dataDir) => {
        await mkdir(dataDir, { recursive: true })
        await shape(dataDir)
      },
    })
    expect(await waitFor('the fresh store', 10_000, () => session.readStore())).toEqual({
      habits: [],
      init: todayKey(),
    })

    const aside = (await readdir(session.dataDir)).filter((name) => name.startsWith('store.bin.corrupt-'))
    expect(aside).toHaveLength(1)
    // The user is told where the old data went before the welcome of the fresh start.
    expect(await noticeBodies(session, 2)).toEqual([
      `Ritmora could not read your saved habits; the old file was kept as ${aside[0]}`,
      'Welcome to Ritmora!',
    ])
    const kept = join(session.dataDir, aside[0]!)
    if ((await stat(kept)).isDirectory()) expect(await readFile(join(kept, 'keep-me'), 'utf8')).toBe('still here')
    else expect(await readFile(kept, 'utf8')).toMatch(/^(\{"habits": \[|\[1, 2\])$/)
  })
})

describe('a data folder that cannot be made', () => {
  it('is refused at start with one line, and what stands in its place is left alone', async () => {
    // A plain file where the data folder belongs: no lock can be had, so no host may run.
    const base = await mkdtemp(join(tmpdir(), 'ritmora-blocked-'))
    const dataDir = join(base, appIdentifier)
    await writeFile(dataDir, 'not a folder')
    const outcome = await run(appBinary, [], {
      env: { ...desktop.env, HOME: base, XDG_DATA_HOME: base },
      timeout: 20_000,
    }).then(
      ({ stderr }) => ({ status: 0, stderr }),
      (error: { code?: number; stderr?: string }) => ({ status: error.code, stderr: error.stderr ?? '' }),
    )
    expect(outcome.status).toBe(101)
    expect(outcome.stderr.trim().split('\n')).toEqual([expect.stringContaining(`cannot lock the data in ${dataDir}`)])
    expect(await readFile(dataDir, 'utf8')).toBe('not a folder')
    await rm(base, { recursive: true, force: true })
  })
})

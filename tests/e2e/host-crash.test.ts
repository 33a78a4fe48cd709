import { readdir, readFile, rename, writeFile } from 'node:fs/promises'
import { join } from 'node:path'
import { isDeepStrictEqual } from 'node:util'
import { expect, it } from 'vitest'
import type { AppSession } from './harness/app'
import { isAlive, sleep, waitFor, within } from './harness/processes'
import { appPerTest } from './harness/suite'
import {
  addHabit,
  boardSections,
  dateKey,
  goTo,
  habit,
  onEachCall,
  storeWith,
  todayKey,
  waitForBoardRows,
  type StoredHabit,
} from './support/ui'

// Each cycle changes the collection through the page, kills the host with SIGKILL a random
// moment after the page sent the change, and starts the app again on the folder it died in,
// on the same display and bus.
const CYCLES = Number(process.env.RITMORA_HOST_CRASH_CYCLES ?? 6)
// The host saves 100 ms after the last write; kills spread over this window land before the
// save, while it writes, and after it.
const KILL_SPREAD_MS = 300
const CYCLE_BUDGET_MS = 20_000

const { launch } = appPerTest()

interface Write {
  at: number
  habits: StoredHabit[]
}

interface Counts {
  cycles: number
  torn: number
  lost: number
  newest: number
  previous: number
  leftByCrash: number
  leftAfterStart: number
}

// A few years of history, so a save writes a file of some size.
function fixture(): StoredHabit[] {
  const today = new Date()
  const days = Array.from({ length: 700 }, (_, i) =>
    dateKey(new Date(today.getFullYear(), today.getMonth(), today.getDate() - 700 + i)),
  )
  return ['Read', 'Walk', 'Stretch', 'Water', 'Journal', 'Sleep early'].map((name, i) =>
    habit(name, { description: `Every day, habit ${i}`, log: days.filter((_, day) => day % (i + 2) !== 0) }),
  )
}

// Runs in the page: keeps every write of the habits as the page sends it, before the host
// has read it.
const recordWrites = `
  window.__writes = []
  ${onEachCall(`if (cmd === 'storeSet' && args.key === 'habits') window.__writes.push({ at: Date.now(), habits: args.value })`)}`

type Change = (app: AppSession, cycle: number) => Promise<Write[]>

// Ticks board rows from inside the page, so the writes are seen the moment they go out.
const tick =
  (rows: number): Change =>
  (app, cycle) =>
    within(
      CYCLE_BUDGET_MS,
      'ticks',
      app.browser.executeAsync(
        (rows: number, first: number, done: (writes: Write[]) => void) => {
          const page = window as unknown as { __writes: Write[] }
          const from = page.__writes.length
          const step = (left: number) => {
            const labels = document.querySelectorAll<HTMLElement>('.home label')
            labels[(first + left * 3) % labels.length]!.click()
            const expected = page.__writes.length + 1
            const wait = () => {
              if (page.__writes.length < expected) setTimeout(wait, 1)
              else if (left > 1) step(left - 1)
              else done(page.__writes.slice(from))
            }
            wait()
          }
          step(rows)
        },
        rows,
        cycle,
      ) as Promise<Write[]>,
    )

const add: Change = async (app, cycle) => {
  await goTo(app, '/list')
  const from = await app.execute<number>('return window.__writes.length')
  await addHabit(app, `Habit of cycle ${cycle}`)
  return waitFor('the written addition', 5000, async () => {
    const writes = await app.execute<Write[]>('return window.__writes.slice(arguments[0])', from)
    return writes.length > 0 ? writes : undefined
  })
}

// One tick, two ticks the host may save as one, and an addition through the form.
const changes: Change[] = [tick(1), tick(2), tick(1), add]

const temporaries = async (dataDir: string) =>
  (await readdir(dataDir)).filter((name) => name.startsWith('store.bin.') && name.includes('.tmp-'))

const storedHabits = async (dataDir: string): Promise<StoredHabit[] | undefined> => {
  try {
    return (JSON.parse(await readFile(join(dataDir, 'store.bin'), 'utf8')) as { habits: StoredHabit[] }).habits
  } catch {
    return undefined
  }
}

// The habits' names, those done today first, as the board and as the file have them.
const fileByDone = (habits: StoredHabit[]) => {
  const done = habits.filter((habit) => habit.log.includes(todayKey()))
  const open = habits.filter((habit) => !done.includes(habit))
  return [done, open].map((part) => part.map((habit) => habit.name).sort())
}
const boardByDone = async (app: AppSession) => {
  const sections = await boardSections(app)
  const names = (done: boolean) =>
    sections
      .filter((section) => (section.heading === 'Done today') === done)
      .flatMap((section) => section.rows.map((row) => row.title))
      .sort()
  return [names(true), names(false)]
}

// Every window of the spread once, in a random order, so even a short run kills on both
// sides of the save.
function killDelays(count: number): number[] {
  const delays = Array.from({ length: count }, (_, i) => ((i + Math.random()) * KILL_SPREAD_MS) / count)
  for (let i = delays.length - 1; i > 0; i--) {
    const j = Math.floor(Math.random() * (i + 1))
    ;[delays[i], delays[j]] = [delays[j]!, delays[i]!]
  }
  return delays
}

it(
  `keeps the last saved state or the one before it over ${CYCLES} kills of the host`,
  async () => {
    const counts: Counts = { cycles: 0, torn: 0, lost: 0, newest: 0, previous: 0, leftByCrash: 0, leftAfterStart: 0 }
    const problems: string[] = []
    // Every state the disk has held or the page has sent, oldest first: a match further back
    // than the durable one is a lost save.
    const history: StoredHabit[][] = []
    let durable = fixture()
    history.push(durable)
    let app = await launch({ store: storeWith(durable) })
    await waitForBoardRows(app)

    // The counts go out even when a start after a crash fails, which a torn file could cause.
    try {
      for (const [cycle, delay] of killDelays(CYCLES).entries()) {
        await app.execute(recordWrites)
        const writes = await changes[cycle % changes.length]!(app, cycle)
        const pid = Number(await readFile(join(app.home, 'app.pid'), 'utf8'))
        const last = writes.at(-1)!.at
        await sleep(last + delay - Date.now())
        process.kill(pid, 'SIGKILL')
        const killedAfter = Date.now() - last
        await waitFor('the host to die', 5000, () => (isAlive(pid) ? undefined : true))
        counts.cycles++

        const held = await storedHabits(app.dataDir)
        const candidates = [durable, ...writes.map((write) => write.habits)]
        const match = held === undefined ? -1 : candidates.findIndex((state) => isDeepStrictEqual(state, held))
        const where = `cycle ${cycle}, killed ${killedAfter} ms after the last of ${writes.length} write(s)`
        if (match === candidates.length - 1) counts.newest++
        else if (match >= 0) counts.previous++
        else if (held !== undefined && history.some((state) => isDeepStrictEqual(state, held))) {
          counts.lost++
          problems.push(`${where}: store.bin holds an older state than the last saved one`)
        } else {
          counts.torn++
          problems.push(`${where}: store.bin ${held === undefined ? 'does not parse' : 'holds no state the page sent'}`)
        }
        const newest = writes.at(-1)!.habits
        history.push(...writes.map((write) => write.habits))
        counts.leftByCrash += (await temporaries(app.dataDir)).length

        const folder = app.dataDir
        app = await launch({
          prepare: async (dataDir) => {
            await rename(folder, dataDir)
            // A torn file would be set aside and leave an empty board; the run goes on counting.
            if (match < 0) await writeFile(join(dataDir, 'store.bin'), JSON.stringify(storeWith(newest)))
          },
        })
        const left = await temporaries(app.dataDir)
        counts.leftAfterStart += left.length
        if (left.length > 0) problems.push(`cycle ${cycle}: ${left.join(', ')} still there after the next start`)
        durable = (await storedHabits(app.dataDir)) ?? []
        await waitForBoardRows(app)
        if (!isDeepStrictEqual(await boardByDone(app), fileByDone(durable)))
          problems.push(`cycle ${cycle}: the board after the next start is not what store.bin holds`)
      }
    } finally {
      console.log(
        `host crash cycles: ${counts.cycles}, torn files: ${counts.torn}, lost saves: ${counts.lost}; ` +
          `held the newest write ${counts.newest} times, the state before it ${counts.previous} times; ` +
          `temporary files left by a crash: ${counts.leftByCrash}, after the next start: ${counts.leftAfterStart}`,
      )
      for (const problem of problems) console.log(problem)
    }
    expect(problems).toEqual([])
  },
  CYCLES * CYCLE_BUDGET_MS + 60_000,
)

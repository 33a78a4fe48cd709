import { createPinia, setActivePinia } from 'pinia'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import type { HabitRecord } from '../core/habit'
import { useMyHabitStore } from '../core/myHabit'
import { afterNextPaint, createPersistence, type AfterPaint } from '../core/persistence'
import {
  installFakeHost,
  installFakeNotification,
  settle,
  storeHandlers,
  uninstallFakeHost,
  type FakeHost,
  type FakeNotices,
} from './fakeHost'

const TODAY = '2025-03-09'

function record(name: string, log: string[] = []): HabitRecord {
  return { name, description: '', isImportant: true, id: `id-${name}`, log }
}

const fiveDrafts = ['A', 'B', 'C', 'D', 'E'].map((name) => ({ name, description: '', isImportant: false }))

// Stands in for the frame: the write runs as the next task, which settle() waits for.
const nextTask: AfterPaint = (write) => setTimeout(write, 0)

async function boot(host: FakeHost, afterPaint: AfterPaint = nextTask) {
  setActivePinia(createPinia())
  const store = useMyHabitStore()
  const persistence = createPersistence(store, afterPaint)
  await persistence.initPersistence()
  await settle()
  const writesAtStart = host.callsOf('storeSet').length
  return {
    persistence,
    store,
    // storeSet calls of the habits made after start-up, as [key, value].
    laterWrites: () =>
      host
        .callsOf('storeSet')
        .slice(writesAtStart)
        .filter(({ key }) => key === 'habits')
        .map(({ key, value }) => [key, value]),
  }
}

let notices: FakeNotices

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'] })
  vi.setSystemTime(new Date(2025, 2, 9, 12, 0))
  notices = installFakeNotification('granted')
})

afterEach(() => {
  vi.useRealTimers()
  vi.unstubAllGlobals()
  uninstallFakeHost()
})

const noticeBodies = () => notices.shown.map((notice) => notice.options.body)

describe('start-up', () => {
  const saved = [record('Read', ['2025-03-01'])]
  it.each([
    {
      case: 'neither key',
      stored: {},
      writes: [
        ['habits', []],
        ['init', TODAY],
      ],
      notice: 'Welcome to Ritmora!',
      habits: [],
    },
    { case: 'init only', stored: { init: '2024-01-01' }, writes: [], notice: 'Welcome back to Ritmora!', habits: [] },
    {
      case: 'habits only',
      stored: { habits: saved },
      writes: [['init', TODAY]],
      notice: 'Welcome back to Ritmora!',
      habits: saved,
    },
    {
      case: 'habits null',
      stored: { habits: null },
      writes: [
        ['habits', []],
        ['init', TODAY],
      ],
      notice: 'Welcome to Ritmora!',
      habits: [],
    },
    {
      case: 'both null',
      stored: { habits: null, init: null },
      writes: [
        ['habits', []],
        ['init', TODAY],
      ],
      notice: 'Welcome to Ritmora!',
      habits: [],
    },
    {
      case: 'both keys',
      stored: { habits: saved, init: '2024-01-01' },
      writes: [],
      notice: 'Welcome back to Ritmora!',
      habits: saved,
    },
    {
      case: 'habits not a list',
      stored: { habits: { Read: true }, init: '2024-01-01' },
      writes: [],
      notice: 'Welcome back to Ritmora!',
      habits: [],
    },
    {
      case: 'habits not a list, no init',
      stored: { habits: 'Read' },
      writes: [['init', TODAY]],
      notice: 'Welcome back to Ritmora!',
      habits: [],
    },
    {
      case: 'habits with entries that are no records',
      stored: { habits: [null, 3, 'Read', ['Read'], ...saved], init: '2024-01-01' },
      writes: [],
      notice: 'Welcome back to Ritmora!',
      habits: saved,
    },
  ])('$case', async ({ stored, writes, notice, habits }) => {
    const host = installFakeHost(storeHandlers(structuredClone(stored)))
    const { store } = await boot(host)

    expect(host.callsOf('storeOpen')).toEqual([{ path: 'store.bin' }])
    expect(host.callsOf('storeSet').map(({ handle, key, value }) => [handle, key, value])).toEqual(
      writes.map(([key, value]) => [7, key, value]),
    )
    expect(noticeBodies()).toEqual([notice])
    expect(store.habits).toEqual(habits)
  })

  it('writes nothing for the loaded list and writes it on the first change', async () => {
    const host = installFakeHost(storeHandlers({ init: '2024-01-01' }))
    const { store, laterWrites } = await boot(host)
    store.addHabit({ name: 'Walk', description: '', isImportant: false })
    await settle()
    expect(laterWrites()).toEqual([['habits', [expect.objectContaining({ name: 'Walk', log: [] })]]])
  })

  it('shows the error notice and writes nothing afterwards when the store cannot be opened', async () => {
    const host = installFakeHost({ ...storeHandlers({}), storeOpen: () => Promise.reject('no data directory') })
    const { store, persistence } = await boot(host)

    expect(noticeBodies()).toEqual(['Error initializing Ritmora database!'])
    store.addHabit({ name: 'Walk', description: '', isImportant: false })
    await settle()
    expect(host.callsOf('storeSet')).toEqual([])
    expect(store.habits).toHaveLength(1)

    host.handlers.storeOpen = () => 9
    await expect(persistence.openStore()).resolves.toBe(9)
    expect(host.callsOf('storeOpen')).toHaveLength(2)
  })

  it('asks for the logs packed and loads the days the host packed', async () => {
    const host = installFakeHost({
      ...storeHandlers({ init: '2024-01-01' }),
      storeGet: ({ key }) =>
        key === 'habits' ? [[{ ...record('Read'), log: '_LUyA' }, record('Walk', ['x'])], true, true] : [null, false],
    })
    const { store } = await boot(host)
    expect(host.callsOf('storeGet')).toContainEqual({ handle: 7, key: 'habits', packLogs: true })
    expect(store.habits).toEqual([record('Read', ['2027-01-01', '2027-01-02']), record('Walk', ['x'])])
    expect(noticeBodies()).toEqual(['Welcome back to Ritmora!'])
  })

  it('stops at a failed read without loading or subscribing', async () => {
    const host = installFakeHost({
      ...storeHandlers({ habits: [record('Read')] }),
      storeGet: () => Promise.reject('gone'),
    })
    const { store } = await boot(host)
    expect(noticeBodies()).toEqual(['Error initializing Ritmora database!'])
    store.addHabit({ name: 'Walk', description: '', isImportant: false })
    await settle()
    expect(host.callsOf('storeSet')).toEqual([])
  })
})

describe('openStore', () => {
  it('opens the file once and hands out the same handle', async () => {
    const host = installFakeHost(storeHandlers({ init: '2024-01-01' }))
    const { persistence } = await boot(host)
    await expect(Promise.all([persistence.openStore(), persistence.openStore()])).resolves.toEqual([7, 7])
    expect(host.callsOf('storeOpen')).toHaveLength(1)
  })
})

describe('writes after changes', () => {
  async function bootWith(habits: HabitRecord[]) {
    const host = installFakeHost(storeHandlers({ habits, init: '2024-01-01' }))
    return { host, ...(await boot(host)) }
  }

  it('writes once per tick with the whole collection', async () => {
    const { store, laterWrites } = await bootWith([record('Read', ['2025-03-01']), record('Walk')])
    store.toggleDone('id-Read')
    await settle()
    expect(laterWrites()).toEqual([['habits', [record('Read', ['2025-03-01', TODAY]), record('Walk')]]])
  })

  it('sends the text JSON.stringify gives for the call after each kind of change', async () => {
    const walk = { ...record('Walk'), colour: 'red' } as HabitRecord
    const { host, store } = await bootWith([record('Read', ['2025-03-01']), walk])
    const changes = [
      () => store.toggleDone('id-Read'),
      () => (store.habits[1]!.name = 'Walk far'),
      () => store.importHabits(fiveDrafts),
      () => store.removeHabit('id-Read'),
      () => store.toggleDone('id-Walk'),
    ]
    const expected: string[] = []
    for (const change of changes) {
      change()
      await settle()
      expected.push(JSON.stringify({ handle: 7, key: 'habits', value: store.habits }))
    }
    expect(host.texts.filter((text) => text.includes('"key":"habits"')).slice(-changes.length)).toEqual(expected)
  })

  it('writes an import of five once, appended after the existing habits', async () => {
    const { store, laterWrites } = await bootWith([record('Read')])
    store.importHabits(fiveDrafts)
    await settle()
    const writes = laterWrites()
    expect(writes).toHaveLength(1)
    expect((writes[0]?.[1] as HabitRecord[]).map((habit) => habit.name)).toEqual(['Read', 'A', 'B', 'C', 'D', 'E'])
  })

  it('writes a replacement of the collection once, holding only the imported habits', async () => {
    const { store, laterWrites } = await bootWith([record('Read'), record('Walk')])
    store.$patch({ habits: [] })
    store.importHabits(fiveDrafts)
    await settle()
    const writes = laterWrites()
    expect(writes).toHaveLength(1)
    expect((writes[0]?.[1] as HabitRecord[]).map((habit) => habit.name)).toEqual(['A', 'B', 'C', 'D', 'E'])
  })

  it('writes each keystroke of an in-place edit, the last holding the full name', async () => {
    const { store, laterWrites } = await bootWith([record('')])
    for (const name of ['R', 'Ru', 'Run']) {
      store.habits[0]!.name = name
      await settle()
    }
    expect(laterWrites().map(([, habits]) => (habits as HabitRecord[])[0]?.name)).toEqual(['R', 'Ru', 'Run'])
  })

  it('drops a failed write and writes the whole collection again on the next change', async () => {
    const { host, store, laterWrites } = await bootWith([record('Read')])
    const working = host.handlers.storeSet!
    host.handlers.storeSet = () => Promise.reject('disk full')
    store.toggleDone('id-Read')
    await settle()
    host.handlers.storeSet = working
    store.addHabit({ name: 'Walk', description: '', isImportant: false })
    await settle()
    const writes = laterWrites()
    expect(writes).toHaveLength(2)
    expect((writes[1]?.[1] as HabitRecord[]).map((habit) => [habit.name, habit.log])).toEqual([
      ['Read', [TODAY]],
      ['Walk', []],
    ])
  })
})

describe('when a change is written', () => {
  // Holds each scheduled write until the test lets its frame be painted.
  function heldFrames() {
    const held: (() => void)[] = []
    const afterPaint: AfterPaint = (write) => held.push(write)
    return { afterPaint, paint: () => held.splice(0).forEach((write) => write()) }
  }

  it('waits for the frame that shows the change, and writes the collection as it is then', async () => {
    const host = installFakeHost(storeHandlers({ habits: [record('Read'), record('Walk')], init: '2024-01-01' }))
    const frames = heldFrames()
    const { store, laterWrites } = await boot(host, frames.afterPaint)
    store.toggleDone('id-Read')
    await settle()
    expect(laterWrites()).toEqual([])
    // A second run of code before the frame rides on the same write.
    store.toggleDone('id-Walk')
    frames.paint()
    await settle()
    expect(laterWrites()).toEqual([['habits', [record('Read', [TODAY]), record('Walk', [TODAY])]]])
    frames.paint()
    await settle()
    expect(laterWrites()).toHaveLength(1)
  })

  it('serialises only the changed record in the first write after start', async () => {
    const host = installFakeHost(storeHandlers({ habits: [record('Read'), record('Walk')], init: '2024-01-01' }))
    const { store, laterWrites } = await boot(host)
    const stringify = vi.spyOn(JSON, 'stringify')
    store.toggleDone('id-Walk')
    await settle()
    const records = stringify.mock.calls.map(([value]) => value).filter((value) => (value as HabitRecord)?.log)
    stringify.mockRestore()
    expect(records).toEqual([record('Walk', [TODAY])])
    expect(laterWrites()).toEqual([['habits', [record('Read'), record('Walk', [TODAY])]]])
  })

  it.each([
    ['the host asks the page before closing', () => window.dispatchEvent(new Event('beforeunload'))],
    ['the page is left', () => window.dispatchEvent(new Event('pagehide'))],
    ['the window is hidden', () => document.dispatchEvent(new Event('visibilitychange'))],
  ])('does not wait for the frame when %s', async (_when, leave) => {
    const host = installFakeHost(storeHandlers({ habits: [record('Read')], init: '2024-01-01' }))
    const frames = heldFrames()
    const { store, laterWrites } = await boot(host, frames.afterPaint)
    store.toggleDone('id-Read')
    leave()
    expect(laterWrites()).toEqual([['habits', [record('Read', [TODAY])]]])
    frames.paint()
    await settle()
    expect(laterWrites()).toHaveLength(1)
  })
})

describe('afterNextPaint', () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'requestAnimationFrame'] })
  })

  it('runs the write once, in the task after the next frame', () => {
    const write = vi.fn()
    afterNextPaint(write)
    expect(write).not.toHaveBeenCalled()
    vi.advanceTimersToNextFrame()
    expect(write).not.toHaveBeenCalled()
    // Fake timers start a zero delay queued inside a tick one millisecond later.
    vi.advanceTimersByTime(1)
    expect(write).toHaveBeenCalledOnce()
    vi.advanceTimersByTime(1000)
    expect(write).toHaveBeenCalledOnce()
  })

  it('still runs the write when no frame comes, as for a minimised window', () => {
    vi.stubGlobal('requestAnimationFrame', () => 0)
    const write = vi.fn()
    afterNextPaint(write)
    vi.advanceTimersByTime(99)
    expect(write).not.toHaveBeenCalled()
    vi.advanceTimersByTime(1)
    expect(write).toHaveBeenCalledOnce()
  })
})

describe('what merging needs beside the habits', () => {
  it('writes no marks for ticks and additions, and dates an edit and a deletion', async () => {
    const contents: Record<string, unknown> = { habits: [record('Read'), record('Walk')], init: '2024-01-01' }
    const host = installFakeHost(storeHandlers(contents))
    const { store } = await boot(host)
    store.toggleDone('id-Read')
    store.addHabit({ name: 'Swim', description: '', isImportant: false })
    await settle()
    expect(contents.sync).toBeUndefined()
    store.habits[0]!.name = 'Read more'
    store.removeHabit('id-Walk')
    await settle()
    const now = Date.now()
    expect(contents.sync).toEqual({ edited: { 'id-Read': { name: now } }, deleted: { 'id-Walk': now }, ticks: {} })
  })
})

describe('changes from outside', () => {
  // A host whose store file is replaced once from outside, while the page runs.
  function hostWithArrival(contents: Record<string, unknown>, members: Record<string, unknown>) {
    let deliver: ((arrival: unknown) => void) | undefined
    let delivered = false
    const host = installFakeHost({
      ...storeHandlers(contents),
      storeNextChange: () => (delivered ? new Promise(() => undefined) : new Promise((resolve) => (deliver = resolve))),
      storeMerged: () => true,
    })
    return {
      host,
      arrive: async () => {
        delivered = true
        deliver?.({ id: 3, from: 'store.bin', members })
        // The merge runs in slices, each a task of its own, and ends by telling the host.
        for (let task = 0; task < 100 && host.callsOf('storeMerged').length === 0; task++) await settle()
      },
    }
  }

  it('shows the merge in place, writes it once, and then tells the host', async () => {
    const read = record('Read', ['2025-03-08'])
    const contents: Record<string, unknown> = { habits: [read, record('Walk')], init: '2024-01-01' }
    const { host, arrive } = hostWithArrival(contents, {
      habits: [record('Read', ['2025-03-08', TODAY]), record('New'), record('Walk')],
      init: '2024-01-01',
    })
    const { store, laterWrites } = await boot(host)
    const shownWalk = store.habits[1]
    await arrive()
    expect(store.habits.map((habit) => [habit.name, habit.log])).toEqual([
      ['Read', ['2025-03-08', TODAY]],
      ['New', []],
      ['Walk', []],
    ])
    // A record the merge did not change stays itself, so its text is not made anew.
    expect(store.habits[2]).toBe(shownWalk)
    expect(laterWrites()).toHaveLength(1)
    const order = host.calls.map((call) => call.cmd)
    expect(order.lastIndexOf('storeMerged')).toBeGreaterThan(order.lastIndexOf('storeSet'))
    expect(host.callsOf('storeMerged')).toEqual([{ handle: 7, id: 3 }])
  })

  it.each(['habits', 'sync'])(
    'tells the host of a merge only once its write is accepted, after a refused %s',
    async (refusedKey) => {
      const contents: Record<string, unknown> = { habits: [record('Read'), record('Walk')], init: '2024-01-01' }
      const { host, arrive } = hostWithArrival(contents, {
        habits: [record('Walk', [TODAY])],
        sync: { deleted: { 'id-Read': Date.now() } },
      })
      const { store } = await boot(host)
      const working = host.handlers.storeSet!
      host.handlers.storeSet = (args) => (args.key === refusedKey ? Promise.reject('disk full') : working(args))
      await arrive()
      expect(store.habits.map((habit) => [habit.name, habit.log])).toEqual([['Walk', [TODAY]]])
      expect(host.callsOf('storeMerged')).toEqual([])
      // The next change writes the merge again, its marks included, and so reports it.
      host.handlers.storeSet = working
      store.addHabit({ name: 'Swim', description: '', isImportant: false })
      for (let task = 0; task < 10 && host.callsOf('storeMerged').length === 0; task++) await settle()
      expect((contents.habits as HabitRecord[]).map((habit) => habit.name)).toEqual(['Walk', 'Swim'])
      expect(contents.sync).toMatchObject({ deleted: { 'id-Read': Date.now() } })
      expect(host.callsOf('storeMerged')).toEqual([{ handle: 7, id: 3 }])
    },
  )

  it('takes a deletion made elsewhere, and keeps a habit only this machine has', async () => {
    const contents: Record<string, unknown> = { habits: [record('Read'), record('Walk')], init: '2024-01-01' }
    const { host, arrive } = hostWithArrival(contents, {
      habits: [record('Walk')],
      sync: { deleted: { 'id-Read': Date.now() } },
    })
    const { store } = await boot(host)
    store.addHabit({ name: 'Swim', description: '', isImportant: false })
    await arrive()
    expect(store.habits.map((habit) => habit.name)).toEqual(['Walk', 'Swim'])
    expect(contents.sync).toEqual({ edited: {}, deleted: { 'id-Read': Date.now() }, ticks: {} })
  })

  it('takes a rename made elsewhere after that machine read this one’s rename', async () => {
    const contents: Record<string, unknown> = { habits: [record('Read')], init: '2024-01-01' }
    const renamedHere = Date.now()
    const renamedThere = renamedHere + 60_000
    // The other machine took this rename from the file, then renamed the habit again.
    const { host, arrive } = hostWithArrival(contents, {
      habits: [{ ...record('Read daily'), id: 'id-Read' }],
      sync: { edited: { 'id-Read': { name: renamedThere } } },
    })
    const { store } = await boot(host)
    store.habits[0]!.name = 'Read more'
    await settle()
    expect(contents.sync).toEqual({ edited: { 'id-Read': { name: renamedHere } }, deleted: {}, ticks: {} })
    await arrive()
    expect(store.habits.map((habit) => habit.name)).toEqual(['Read daily'])
  })

  it('merges again from a change made while the merge runs in slices', async () => {
    const names = ['A', 'B', 'C', 'D', 'E', 'F', 'G', 'H']
    const contents: Record<string, unknown> = { habits: names.map((name) => record(name)), init: '2024-01-01' }
    const { host, arrive } = hostWithArrival(contents, {
      habits: names.map((name) => record(name, ['2025-03-08'])),
    })
    const { store } = await boot(host)
    // At first a slice runs out of time after a few habits, so the merge takes several tasks,
    // and a tick of a habit already merged comes between two; then time stands still.
    let clock = 0
    vi.spyOn(performance, 'now').mockImplementation(() => (clock < 12 ? ++clock : clock))
    const merging = arrive()
    setTimeout(() => store.toggleDone('id-A'), 0)
    await merging
    const expected = names.map((name) => (name === 'A' ? ['2025-03-08', TODAY] : ['2025-03-08']))
    expect(store.habits.map((habit) => habit.log)).toEqual(expected)
    expect((contents.habits as HabitRecord[]).map((habit) => habit.log)).toEqual(expected)
  })
})

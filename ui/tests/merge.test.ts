import { describe, expect, it } from 'vitest'
import { createChangeRecorder, MARK_RETENTION_MS } from '../core/changeMarks'
import { formatDateKey } from '../core/dates'
import type { HabitRecord } from '../core/habit'
import { emptyMarks, mergeVersions, readMarks, type SyncMarks, type Version } from '../core/merge'

const T0 = new Date(2027, 0, 10, 9, 0).getTime()
const HOUR = 60 * 60 * 1000

function habit(id: string, log: string[] = [], fields: Partial<HabitRecord> = {}): HabitRecord {
  return { name: id.toUpperCase(), description: '', isImportant: false, id, log, ...fields }
}

function version(habits: HabitRecord[], marks: Partial<SyncMarks> = {}): Version {
  return { habits, marks: { ...emptyMarks(), ...marks } }
}

// The days from the `first`th of January 2027 to the `last`th, every `step`th, on into February.
const days = (first: number, last: number, step: number) =>
  Array.from({ length: Math.floor((last - first) / step) + 1 }, (_, i) =>
    formatDateKey(new Date(2027, 0, first + i * step)),
  )

const summary = (merged: Version) => merged.habits.map((h) => `${h.id}:${h.name}:${h.log.join(',')}`)

describe('mergeVersions', () => {
  const cases: { name: string; mine: Version; theirs: Version; base?: SyncMarks; expected: string[] }[] = [
    {
      name: 'a habit added on the other side comes in after the habit it follows there',
      mine: version([habit('a'), habit('b')]),
      theirs: version([habit('a'), habit('x'), habit('y'), habit('b')]),
      expected: ['a:A:', 'x:X:', 'y:Y:', 'b:B:'],
    },
    {
      name: 'a habit added first on the other side comes first',
      mine: version([habit('a')]),
      theirs: version([habit('x'), habit('a')]),
      expected: ['x:X:', 'a:A:'],
    },
    {
      name: 'a habit added here and never seen there stays',
      mine: version([habit('a'), habit('n')]),
      theirs: version([habit('a')]),
      expected: ['a:A:', 'n:N:'],
    },
    {
      name: 'ticks made on both sides at once are both kept, in day order',
      mine: version([habit('a', ['2027-01-08', '2027-01-10'])]),
      theirs: version([habit('a', ['2027-01-08', '2027-01-09'])]),
      expected: ['a:A:2027-01-08,2027-01-09,2027-01-10'],
    },
    {
      name: 'long histories from both sides join in day order',
      mine: version([habit('a', days(1, 60, 2))]),
      theirs: version([habit('a', days(2, 60, 2))]),
      expected: [`a:A:${days(1, 60, 1).join(',')}`],
    },
    {
      name: 'a tick taken back on the other side goes',
      mine: version([habit('a', ['2027-01-09', '2027-01-10'])]),
      theirs: version([habit('a', ['2027-01-09'])], { ticks: { a: { '2027-01-10': { done: false, at: T0 } } } }),
      expected: ['a:A:2027-01-09'],
    },
    {
      name: 'a tick given again after it was taken back elsewhere stays',
      mine: version([habit('a', ['2027-01-10'])], { ticks: { a: { '2027-01-10': { done: true, at: T0 + HOUR } } } }),
      theirs: version([habit('a', [])], { ticks: { a: { '2027-01-10': { done: false, at: T0 } } } }),
      expected: ['a:A:2027-01-10'],
    },
    {
      name: 'a habit deleted on the other side and untouched here goes',
      mine: version([habit('a'), habit('b', ['2027-01-10'])]),
      theirs: version([habit('a')], { deleted: { b: T0 } }),
      expected: ['a:A:'],
    },
    {
      name: 'a habit deleted here does not come back from an older copy',
      mine: version([habit('a')], { deleted: { b: T0 } }),
      theirs: version([habit('a'), habit('b', ['2027-01-09'])]),
      expected: ['a:A:'],
    },
    {
      name: 'a habit edited after it was deleted elsewhere stays',
      mine: version([habit('b', [], { name: 'Renamed' })], { edited: { b: { name: T0 + HOUR } } }),
      theirs: version([], { deleted: { b: T0 } }),
      expected: ['b:Renamed:'],
    },
    {
      name: 'a habit ticked on a later day than its deletion elsewhere stays',
      mine: version([habit('b', ['2027-01-11'])]),
      theirs: version([], { deleted: { b: T0 } }),
      expected: ['b:B:2027-01-11'],
    },
    {
      name: 'a field changed only on the other side takes its value',
      mine: version([habit('a')]),
      theirs: version([habit('a', [], { name: 'New' })], { edited: { a: { name: T0 } } }),
      base: emptyMarks(),
      expected: ['a:New:'],
    },
    {
      name: 'a field changed on both sides keeps this machine’s value, even when older',
      mine: version([habit('a', [], { name: 'Mine' })], { edited: { a: { name: T0 } } }),
      theirs: version([habit('a', [], { name: 'Theirs' })], { edited: { a: { name: T0 + HOUR } } }),
      base: emptyMarks(),
      expected: ['a:Mine:'],
    },
    {
      name: 'an older copy does not take back a field edited here',
      mine: version([habit('a', [], { name: 'New' })], { edited: { a: { name: T0 } } }),
      theirs: version([habit('a')]),
      base: emptyMarks(),
      expected: ['a:New:'],
    },
    {
      name: 'with no common past, the later change of a field wins',
      mine: version([habit('a', [], { name: 'Mine' })], { edited: { a: { name: T0 } } }),
      theirs: version([habit('a', [], { name: 'Theirs' })], { edited: { a: { name: T0 + HOUR } } }),
      expected: ['a:Theirs:'],
    },
    {
      name: 'an empty store from a new machine removes nothing',
      mine: version([habit('a', ['2027-01-10']), habit('b')]),
      theirs: version([]),
      expected: ['a:A:2027-01-10', 'b:B:'],
    },
    {
      name: 'a file cut short after some habits removes nothing',
      mine: version([habit('a', ['2027-01-09']), habit('b', ['2027-01-10'])]),
      theirs: version([habit('a', ['2027-01-09'])]),
      expected: ['a:A:2027-01-09', 'b:B:2027-01-10'],
    },
  ]

  it.each(cases)('$name', ({ mine, theirs, base, expected }) => {
    expect(summary(mergeVersions(mine, theirs, base))).toEqual(expected)
  })

  it('keeps this machine’s records themselves where nothing changed, so they are not written anew', () => {
    const a = habit('a', ['2027-01-09'])
    const b = habit('b', ['2027-01-09'])
    const merged = mergeVersions(version([a, b]), version([habit('a', ['2027-01-09']), habit('b', ['2027-01-10'])]))
    expect(merged.habits[0]).toBe(a)
    expect(merged.habits[1]).not.toBe(b)
    expect(b.log).toEqual(['2027-01-09'])
  })

  it('leaves out a tick taken back before a deletion, where an edit made elsewhere keeps the habit', () => {
    // Here a tick is taken back, the habit deleted and a version that never had it merged;
    // the other side renamed the habit after the deletion.
    const recorder = createChangeRecorder()
    const b = habit('b', ['2027-01-09', '2027-01-10'])
    recorder.reset([b])
    const marks = emptyMarks()
    recorder.record([{ ...b, log: ['2027-01-09'] }], marks, T0)
    recorder.record([], marks, T0 + 1)
    const here = mergeVersions(version([], marks), version([habit('a')]))
    const renamed = version([habit('b', b.log, { name: 'Renamed' })], { edited: { b: { name: T0 + HOUR } } })
    expect(summary(mergeVersions(here, renamed))).toEqual(['b:Renamed:2027-01-09', 'a:A:'])
  })

  it('carries both sides’ marks, and drops those of a habit that is gone', () => {
    const merged = mergeVersions(
      version([habit('a'), habit('b')], { edited: { a: { name: T0 } } }),
      version([habit('a')], { deleted: { b: T0 + HOUR }, edited: { a: { description: T0 } } }),
    )
    expect(merged.marks).toEqual({ edited: { a: { name: T0, description: T0 } }, deleted: { b: T0 + HOUR }, ticks: {} })
  })
})

describe('readMarks', () => {
  it('keeps what is well formed and leaves out the rest', () => {
    expect(
      readMarks({
        edited: { a: { name: 5, description: 'x' }, b: 3 },
        deleted: { c: 7, d: null },
        ticks: { a: { '2027-01-10': { done: false, at: 9 }, '2027-01-11': { done: 'no', at: 1 } } },
      }),
    ).toEqual({ edited: { a: { name: 5 } }, deleted: { c: 7 }, ticks: { a: { '2027-01-10': { done: false, at: 9 } } } })
    for (const stored of [undefined, null, [], 'text', { edited: [] }]) expect(readMarks(stored)).toEqual(emptyMarks())
  })
})

describe('the change recorder', () => {
  it('dates edits, deletions and taken-back ticks, and nothing for a new habit or a tick', () => {
    const recorder = createChangeRecorder()
    const a = habit('a', ['2027-01-09'])
    const b = habit('b')
    recorder.reset([a, b])
    const marks = emptyMarks()
    expect(recorder.record([a, b, habit('c')], marks, T0)).toBe(false)
    a.log = ['2027-01-09', '2027-01-10']
    expect(recorder.record([a, b], marks, T0)).toBe(true)
    expect(marks).toEqual({ edited: {}, deleted: { c: T0 }, ticks: {} })
    a.log = ['2027-01-09']
    a.name = 'Renamed'
    recorder.record([a], marks, T0 + HOUR)
    expect(marks).toEqual({
      edited: { a: { name: T0 + HOUR } },
      deleted: { c: T0, b: T0 + HOUR },
      ticks: { a: { '2027-01-10': { done: false, at: T0 + HOUR } } },
    })
    a.log = ['2027-01-09', '2027-01-10']
    recorder.record([a], marks, T0 + 2 * HOUR)
    expect(marks.ticks.a).toEqual({ '2027-01-10': { done: true, at: T0 + 2 * HOUR } })
  })

  // Days as numbers: 1 is 2027-01-01. The last case is long enough to be compared in sets.
  const days = (ns: number[]) => ns.map((n) => formatDateKey(new Date(2027, 0, n)))
  const span = (from: number, to: number) => Array.from({ length: to - from + 1 }, (_, i) => from + i)
  it.each([
    ['a day taken back at the end', [1, 2, 3], [1, 2], [3]],
    ['a day taken back at the start', [1, 2, 3], [2, 3], [1]],
    ['a day taken back between', [1, 2, 3], [1, 3], [2]],
    ['the same days in another order', [1, 2, 3], [3, 1, 2], []],
    ['a day dropped that the log holds twice', [1, 2, 1], [1, 2], []],
    ['a day taken back and another given', [1, 2, 3], [1, 4, 3], [2]],
    ['many days taken back', span(1, 40), span(1, 10), span(11, 40)],
  ])('marks as taken back only the days gone from a log: %s', (_case, before, after, gone) => {
    const recorder = createChangeRecorder()
    const a = habit('a', days(before))
    recorder.reset([a])
    const marks = emptyMarks()
    a.log = days(after)
    expect(recorder.record([a], marks, T0)).toBe(gone.length > 0)
    expect(Object.keys(marks.ticks.a ?? {}).sort()).toEqual(days(gone))
  })

  it('forgets deletions and taken-back ticks once they are older than the retention', () => {
    const recorder = createChangeRecorder()
    const marks: SyncMarks = {
      edited: {},
      deleted: { old: T0 - MARK_RETENTION_MS - 1, recent: T0 - HOUR },
      ticks: { a: { '2025-01-01': { done: false, at: T0 - MARK_RETENTION_MS - 1 } } },
    }
    recorder.reset([])
    expect(recorder.record([], marks, T0)).toBe(true)
    expect(marks).toEqual({ edited: {}, deleted: { recent: T0 - HOUR }, ticks: {} })
  })
})

// The other machine's clock runs an hour ahead. This one took in its version, and then made a
// change that the other machine must take when it merges this one's file back.
describe('a change made after marks from a clock that runs ahead', () => {
  const ahead = T0 + HOUR
  const theirs = version([habit('a', ['2027-01-09'], { name: 'Theirs' })], {
    edited: { a: { name: ahead } },
    ticks: { a: { '2027-01-10': { done: false, at: ahead } } },
  })
  const cases: { name: string; change: (list: HabitRecord[]) => HabitRecord[]; expected: string[] }[] = [
    {
      name: 'a rename',
      change: ([a]) => [{ ...(a as HabitRecord), name: 'Mine' }],
      expected: ['a:Mine:2027-01-09'],
    },
    {
      name: 'a tick given again',
      change: ([a]) => [{ ...(a as HabitRecord), log: ['2027-01-09', '2027-01-10'] }],
      expected: ['a:Theirs:2027-01-09,2027-01-10'],
    },
    { name: 'a deletion', change: () => [], expected: [] },
  ]

  it.each(cases)('$name', ({ change, expected }) => {
    const recorder = createChangeRecorder()
    recorder.reset(theirs.habits)
    const marks = structuredClone(theirs.marks)
    const habits = change(theirs.habits)
    recorder.record(habits, marks, T0)
    expect(summary(mergeVersions(theirs, { habits, marks }, theirs.marks))).toEqual(expected)
  })
})

// Two machines start from one version and each does a run of random actions, dated by the
// recorder as the page does; the merge must then keep what either side did.
describe('merge properties', () => {
  const DAYS = ['2027-01-07', '2027-01-08', '2027-01-09', '2027-01-10']

  function random(seed: number) {
    let state = seed
    return (n: number) => {
      state = (state * 1103515245 + 12345) % 2 ** 31
      return state % n
    }
  }

  function clone(habits: HabitRecord[]): HabitRecord[] {
    return habits.map((h) => ({ ...h, log: [...h.log] }))
  }

  function side(start: Version, seed: number, clock: number): { version: Version; added: Set<string> } {
    const pick = random(seed)
    const habits = clone(start.habits)
    const marks: SyncMarks = structuredClone(start.marks)
    const recorder = createChangeRecorder()
    recorder.reset(habits)
    const added = new Set<string>()
    let list = habits
    for (let step = 0; step < 6; step++) {
      const target = list[pick(Math.max(list.length, 1))]
      const action = pick(5)
      if (action === 0 || !target) {
        list = [...list, habit(`n${seed}-${step}`, [DAYS[pick(DAYS.length)] as string])]
      } else if (action === 1) {
        const day = DAYS[pick(DAYS.length)] as string
        if (!target.log.includes(day)) {
          target.log = [...target.log, day]
          added.add(`${target.id}@${day}`)
        }
      } else if (action === 2) {
        const day = target.log[pick(target.log.length)]
        target.log = target.log.filter((d) => d !== day)
        added.delete(`${target.id}@${day}`)
      } else if (action === 3) {
        target.name = `${target.name}${seed}`
      } else if (list.length > 1) {
        list = list.filter((h) => h !== target)
      }
      recorder.record(list, marks, clock + step)
    }
    return { version: { habits: list, marks }, added }
  }

  const base: Version = version([habit('a', ['2027-01-07']), habit('b', ['2027-01-08']), habit('c')])
  const seeds = Array.from({ length: 60 }, (_, i) => [i * 2 + 1, i * 2 + 2] as const)

  it.each(seeds)('seeds %i and %i', (mineSeed, theirsSeed) => {
    const mine = side(base, mineSeed, T0)
    const theirs = side(base, theirsSeed, T0 + HOUR)
    const merged = mergeVersions(mine.version, theirs.version, base.marks)

    // Merging again with the same version changes nothing.
    expect(summary(mergeVersions(merged, theirs.version, base.marks))).toEqual(summary(merged))
    // An unchanged base brings nothing back and takes nothing away.
    expect(summary(mergeVersions(mine.version, base, base.marks))).toEqual(summary(mine.version))
    // A tick added on either side is kept, unless the other side deleted that habit or itself
    // took that day back.
    const ids = new Map(merged.habits.map((h) => [h.id, h]))
    for (const [sideOf, other] of [
      [mine, theirs],
      [theirs, mine],
    ] as const) {
      for (const tick of sideOf.added) {
        const [id, day] = tick.split('@') as [string, string]
        if (!sideOf.version.habits.some((h) => h.id === id)) continue
        if (other.version.marks.deleted[id] !== undefined) continue
        if (other.version.marks.ticks[id]?.[day]) continue
        expect(ids.get(id)?.log, tick).toContain(day)
      }
    }
  })
})

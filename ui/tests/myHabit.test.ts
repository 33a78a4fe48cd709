import { createPinia, setActivePinia } from 'pinia'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { useMyHabitStore } from '../core/myHabit'
import type { HabitDraft, HabitRecord } from '../core/habit'

const TODAY = '2025-06-10'
const UUID_V4 = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/

function draft(name: string, isImportant = false): HabitDraft {
  return { name, description: '', isImportant }
}

function record(id: string, name: string, log: string[] = []): HabitRecord {
  return { ...draft(name), id, log }
}

// A store already holding records, put in place the way the start-up load does it.
function storeWith(habits: unknown[]) {
  const store = useMyHabitStore()
  store.$patch({ habits: habits as HabitRecord[] })
  return store
}

const names = (habits: readonly HabitRecord[]) => habits.map((habit) => habit.name)

beforeEach(() => {
  setActivePinia(createPinia())
  vi.useFakeTimers()
  vi.setSystemTime(new Date(2025, 5, 10, 12, 0))
})

afterEach(() => {
  vi.useRealTimers()
})

describe('addHabit', () => {
  it('appends a copy of the draft with a fresh id and an empty log', () => {
    const store = storeWith([record('a', 'Walk')])
    const input = { ...draft('Read'), id: 'taken', log: ['2025-01-01'], colour: 'blue' }
    store.addHabit(input)

    const added = store.habits[1]!
    expect(added).toMatchObject({ name: 'Read', description: '', isImportant: false, colour: 'blue', log: [] })
    expect(added.id).toMatch(UUID_V4)

    input.name = 'Changed'
    input.log.push(TODAY)
    expect(added.name).toBe('Read')
    expect(added.log).toEqual([])
  })

  it('accepts the same draft twice as two records with different ids', () => {
    const store = useMyHabitStore()
    const input = draft('Read')
    store.addHabit(input)
    store.addHabit(input)
    expect(names(store.habits)).toEqual(['Read', 'Read'])
    expect(store.habits[0]!.id).not.toBe(store.habits[1]!.id)
  })
})

describe('removeHabit', () => {
  it('keeps the other records in order', () => {
    const store = storeWith([record('a', 'A'), record('b', 'B'), record('c', 'C')])
    store.removeHabit('b')
    expect(names(store.habits)).toEqual(['A', 'C'])
  })

  it('removes every record with the id', () => {
    const store = storeWith([record('a', 'A'), record('b', 'B'), record('a', 'A again')])
    store.removeHabit('a')
    expect(names(store.habits)).toEqual(['B'])
  })

  it('replaces the list for an unknown id, which still counts as a change', () => {
    const store = storeWith([record('a', 'A')])
    const before = store.habits
    const changes = vi.fn()
    store.$subscribe(changes, { flush: 'sync' })

    store.removeHabit('missing')

    expect(store.habits).not.toBe(before)
    expect(names(store.habits)).toEqual(['A'])
    expect(changes).toHaveBeenCalled()
  })
})

describe('marking days done', () => {
  // Each step is an action name; the log is checked after all of them.
  it.each([
    ['toggleDone marks an open habit done', ['toggleDone'], ['2025-06-08', TODAY]],
    ['toggleDone twice restores the log', ['toggleDone', 'toggleDone'], ['2025-06-08']],
    ['markHabitDone does not test for the day', ['markHabitDone', 'markHabitDone'], ['2025-06-08', TODAY, TODAY]],
    ['markHabitUndone removes every occurrence', ['markHabitDone', 'markHabitDone', 'markHabitUndone'], ['2025-06-08']],
    [
      'toggleDone after that adds the day once',
      ['markHabitDone', 'markHabitDone', 'markHabitUndone', 'toggleDone'],
      ['2025-06-08', TODAY],
    ],
    ['toggleDone undoes a day logged twice', ['markHabitDone', 'markHabitDone', 'toggleDone'], ['2025-06-08']],
  ] as const)('%s', (_case, steps, log) => {
    const store = storeWith([record('a', 'Walk', ['2025-06-08'])])
    for (const step of steps) store[step]('a')
    expect(store.habits[0]!.log).toEqual(log)
  })

  it('markHabitUndone keeps the entries of other days in their order', () => {
    const store = storeWith([record('a', 'Walk', ['2025-06-09', TODAY, '2025-05-01', TODAY, '2025-06-01'])])
    store.markHabitUndone('a')
    expect(store.habits[0]!.log).toEqual(['2025-06-09', '2025-05-01', '2025-06-01'])
  })

  it('acts on the first record with the id only', () => {
    const store = storeWith([record('a', 'First'), record('a', 'Second')])
    store.toggleDone('a')
    expect(store.habits.map((habit) => habit.log)).toEqual([[TODAY], []])
  })

  it.each(['toggleDone', 'markHabitDone', 'markHabitUndone'] as const)(
    '%s on an unknown id changes nothing',
    (action) => {
      const store = storeWith([record('a', 'Walk', [TODAY])])
      const changes = vi.fn()
      store.$subscribe(changes, { flush: 'sync' })
      store[action]('missing')
      expect(store.habits).toEqual([record('a', 'Walk', [TODAY])])
      expect(changes).not.toHaveBeenCalled()
    },
  )

  it('uses the day of the moment it runs, so a habit is open again after midnight', () => {
    vi.setSystemTime(new Date(2025, 5, 10, 23, 59, 59))
    const store = storeWith([record('a', 'Walk')])
    store.toggleDone('a')
    vi.setSystemTime(new Date(2025, 5, 11, 0, 0, 1))
    store.toggleDone('a')
    expect(store.habits[0]!.log).toEqual(['2025-06-10', '2025-06-11'])
  })
})

describe('importHabits', () => {
  it.each([
    ['skips names already present, counting those added in the same call', ['B'], ['A', 'B', 'A'], ['B', 'A']],
    [
      'compares names exactly, without folding case or trimming',
      ['Read'],
      ['read', 'Read ', 'Read'],
      ['Read', 'read', 'Read '],
    ],
    ['appends in the order of the list', ['Walk'], ['C', 'A', 'B'], ['Walk', 'C', 'A', 'B']],
    ['changes nothing for an empty list', ['Walk'], [], ['Walk']],
  ])('%s', (_case, existing, imported, result) => {
    const store = storeWith(existing.map((name, index) => record(`e${index}`, name)))
    store.importHabits(imported.map((name) => draft(name)))
    expect(names(store.habits)).toEqual(result)
  })

  it('gives each added record a new id and an empty log, and leaves existing ones alone', () => {
    const existing = record('e', 'Walk', ['2025-06-01'])
    const store = storeWith([existing])
    const presets = [
      { ...draft('Walk', true), id: 'preset-1', log: ['2020-01-01'] },
      { ...draft('Read', true), id: 'preset-2', log: ['2020-01-01'] },
    ]
    store.importHabits(presets)

    expect(store.habits[0]).toEqual(existing)
    const added = store.habits[1]!
    expect(added).toMatchObject({ name: 'Read', isImportant: true, log: [] })
    expect(added.id).toMatch(UUID_V4)
    expect(added.id).not.toBe('preset-2')
  })
})

describe('getters', () => {
  it('split the collection by importance in collection order and follow changes', () => {
    const store = storeWith([
      record('a', 'A'),
      { ...record('b', 'B'), isImportant: true },
      { ...record('c', 'C'), isImportant: undefined },
      { ...record('d', 'D'), isImportant: 'true' },
      { ...record('e', 'E'), isImportant: true },
    ])
    expect(store.habitCount).toBe(5)
    expect(names(store.importantHabits)).toEqual(['B', 'E'])
    expect(names(store.unimportantHabits)).toEqual(['A', 'C', 'D'])

    store.addHabit(draft('F', true))
    store.removeHabit('a')
    expect(store.habitCount).toBe(5)
    expect(names(store.importantHabits)).toEqual(['B', 'E', 'F'])
    expect(names(store.unimportantHabits)).toEqual(['C', 'D'])
  })

  it('count a record without an isImportant field as not important', () => {
    const { isImportant: _dropped, ...withoutFlag } = record('a', 'A')
    const store = storeWith([withoutFlag])
    expect(store.importantHabits).toEqual([])
    expect(names(store.unimportantHabits)).toEqual(['A'])
  })
})

describe('stored records without a log', () => {
  function storeWithoutLog() {
    const { log: _dropped, ...withoutLog } = record('a', 'Walk')
    return storeWith([withoutLog])
  }

  it.each([
    ['toggleDone', [TODAY]],
    ['markHabitDone', [TODAY]],
    ['markHabitUndone', []],
  ] as const)('%s gives the record a log', (action, log) => {
    const store = storeWithoutLog()
    store[action]('a')
    expect(store.habits[0]!.log).toEqual(log)
  })

  it('take part in getters and imports', () => {
    const store = storeWithoutLog()
    store.importHabits([draft('Walk'), draft('Read')])
    expect(names(store.unimportantHabits)).toEqual(['Walk', 'Read'])
  })
})

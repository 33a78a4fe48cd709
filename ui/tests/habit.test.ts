import { afterEach, describe, expect, it, vi } from 'vitest'
import { displayName, isDoneOn, newHabitId, settledLog, type HabitDraft, type HabitRecord } from '../core/habit'

const UUID_V4 = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/

describe('newHabitId', () => {
  afterEach(() => {
    vi.restoreAllMocks()
  })

  it('draws version 4, an RFC 4122 variant and every hex value at each free digit', () => {
    const freePositions = [...'xxxxxxxx-xxxx-4xxx-8xxx-xxxxxxxxxxxx']
      .map((char, position) => (char === 'x' ? position : -1))
      .filter((position) => position >= 0)
    const seen = freePositions.map(() => new Set<string>())

    for (let draw = 0; draw < 10_000; draw++) {
      const id = newHabitId()
      expect(id).toMatch(UUID_V4)
      freePositions.forEach((position, slot) => seen[slot]!.add(id[position]!))
    }

    // 16 * (15/16)^10000 makes a missing value at any position practically impossible.
    const missing = freePositions.filter((_, slot) => seen[slot]!.size !== 16)
    expect(missing).toEqual([])
  })

  function withRandomBytes(fill: (index: number) => number): string {
    const requested: number[] = []
    vi.spyOn(crypto, 'getRandomValues').mockImplementation(<T extends ArrayBufferView | null>(array: T): T => {
      const bytes = array as unknown as Uint8Array
      requested.push(bytes.length)
      bytes.forEach((_, index) => (bytes[index] = fill(index)))
      return array
    })
    const id = newHabitId()
    expect(requested).toEqual([31])
    return id
  }

  it.each([
    ['all zero bytes leave the template', () => 0, '10000000-1000-4000-8000-100000000000'],
    ['only the low bits count', () => 0xf0, '10000000-1000-4000-8000-100000000000'],
    ['all one bits flip every digit', () => 0xff, 'efffffff-efff-4fff-bfff-efffffffffff'],
    ['each digit takes its own byte, in order', (index: number) => index, '11234567-99ab-4cde-b012-2456789abcde'],
  ])('maps random bytes onto the template: %s', (_case, fill, id) => {
    expect(withRandomBytes(fill)).toBe(id)
  })
})

describe('isDoneOn', () => {
  const record = (log: unknown): HabitRecord =>
    ({ name: 'Read', description: '', isImportant: false, id: 'r', log }) as HabitRecord

  it.each([
    ['a logged day', ['2025-06-09', '2025-06-10'], true],
    ['a day logged twice', ['2025-06-10', '2025-06-10'], true],
    ['a day not logged', ['2025-06-09'], false],
    ['an empty log', [], false],
    ['a missing log', undefined, false],
    ['a log that is not a list', '2025-06-10', false],
  ])('is a membership test: %s', (_case, log, done) => {
    expect(isDoneOn(record(log), '2025-06-10')).toBe(done)
    if (Array.isArray(log)) expect(isDoneOn(record(settledLog(log)), '2025-06-10')).toBe(done)
  })

  it('answers each day and each replaced log anew, and follows a log edited in place', () => {
    const habit = record(settledLog(['2025-06-09']))
    expect([isDoneOn(habit, '2025-06-10'), isDoneOn(habit, '2025-06-09'), isDoneOn(habit, '2025-06-10')]).toEqual([
      false,
      true,
      false,
    ])
    habit.log = settledLog(['2025-06-09', '2025-06-10'])
    expect(isDoneOn(habit, '2025-06-10')).toBe(true)
    const unsettled = record(['2025-06-09'])
    expect(isDoneOn(unsettled, '2025-06-10')).toBe(false)
    unsettled.log.push('2025-06-10')
    expect(isDoneOn(unsettled, '2025-06-10')).toBe(true)
  })
})

describe('displayName', () => {
  it.each([
    ['Read', 'Read'],
    ['  Read ', '  Read '],
    ['', 'Untitled habit'],
    ['   ', 'Untitled habit'],
    ['\n\t', 'Untitled habit'],
    // A hand-edited store can hold no text where the name belongs.
    [null, 'Untitled habit'],
  ])('of %j is %j', (name, shown) => {
    expect(displayName({ name, description: '', isImportant: false } as unknown as HabitDraft)).toBe(shown)
  })
})

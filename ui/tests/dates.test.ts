import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from 'vitest'
import { addMonths, completionPercent, daysInMonth, formatDateKey, monthStart, todayKey } from '../core/dates'
import { settledLog } from '../core/habit'
import { countDaysInMonth, earliestMonth } from '../core/logMonths'

type DateParts = [year: number, monthIndex: number, day?: number, hours?: number, minutes?: number]

// Local time, with years below 100 taken literally (the Date constructor would add 1900).
function local(...[year, monthIndex, day = 1, hours = 0, minutes = 0]: DateParts): Date {
  const date = new Date(2000, 0, 1)
  date.setFullYear(year, monthIndex, day)
  date.setHours(hours, minutes, 0, 0)
  return date
}

// Tables are collected before a zone is switched on, so they hold date parts and the Dates
// are made inside the test.
function at(parts: DateParts): number {
  return local(...parts).getTime()
}

// Far from UTC on both sides, with daylight saving time and a non-hour offset, so that any
// use of UTC fields or a fixed offset shows.
const zones = ['UTC', 'Pacific/Kiritimati', 'America/Los_Angeles', 'Asia/Kathmandu']
const savedZone = process.env.TZ

describe.each(zones)('in time zone %s', (zone) => {
  beforeAll(() => {
    process.env.TZ = zone
  })
  afterAll(() => {
    process.env.TZ = savedZone
  })
  afterEach(() => {
    vi.useRealTimers()
  })

  it.each<[DateParts, string]>([
    [[2025, 2, 5, 23, 59], '2025-03-05'],
    [[2024, 10, 9, 0, 0], '2024-11-09'],
    [[2025, 0, 1, 0, 0], '2025-01-01'],
    [[2025, 11, 31, 23, 59], '2025-12-31'],
    [[999, 5, 7], '999-06-07'],
  ])('formatDateKey(%s) is %s', (date, key) => {
    expect(formatDateKey(local(...date))).toBe(key)
  })

  it('todayKey reads the clock at every call and turns over at local midnight', () => {
    vi.useFakeTimers()
    vi.setSystemTime(local(2025, 5, 10, 23, 59))
    expect(todayKey()).toBe('2025-06-10')
    vi.advanceTimersByTime(60_000)
    expect(todayKey()).toBe('2025-06-11')
  })

  it.each<[DateParts, DateParts]>([
    [
      [2025, 5, 10, 15, 30],
      [2025, 5, 1],
    ],
    [
      [2025, 0, 1, 0, 0],
      [2025, 0, 1],
    ],
    [
      [2024, 1, 29, 23, 59],
      [2024, 1, 1],
    ],
  ])('monthStart(%s) is %s', (date, month) => {
    expect(monthStart(local(...date)).getTime()).toBe(at(month))
  })

  it.each<[DateParts, number, DateParts]>([
    [[2025, 0, 31], 1, [2025, 1, 1]],
    [[2025, 10, 15], 2, [2026, 0, 1]],
    [[2025, 2, 10], -3, [2024, 11, 1]],
    [[2025, 0, 1], -13, [2023, 11, 1]],
    [[2025, 0, 1], -25, [2022, 11, 1]],
    [[2025, 0, 1], 1200, [2125, 0, 1]],
    [[2025, 0, 1], -1200, [1925, 0, 1]],
    [[2025, 6, 20, 18, 45], 0, [2025, 6, 1]],
    [[100, 1, 10], -2, [99, 11, 1]],
    [[50, 5, 10], 1, [50, 6, 1]],
  ])('addMonths(%s, %i) is %s', (date, months, month) => {
    expect(addMonths(local(...date), months).getTime()).toBe(at(month))
  })

  const reference: DateParts = [2025, 5, 10]
  it.each<[string, string[][], DateParts]>([
    [
      'the earliest entry over all records',
      [
        ['2025-06-01', '2025-04-30'],
        ['2024-12-25', 'abc'],
      ],
      [2024, 11, 1],
    ],
    ['the reference for an empty collection', [], [2025, 5, 1]],
    ['the reference when every log is empty', [[], []], [2025, 5, 1]],
    ['the reference when entries lie later', [['2025-08-01']], [2025, 5, 1]],
    ['the first entry of an ordered log', [['2023-02-28', '2024-01-01', '2025-06-01']], [2023, 1, 1]],
    ['an earlier entry that breaks the order', [['2024-01-01', '2023-07-09', '2025-06-01']], [2023, 6, 1]],
    ['a short year below the fixed-width keys', [['2024-01-01', '999-03-01']], [999, 2, 1]],
    ['month 13 carried into the next year', [['2024-13-01']], [2025, 0, 1]],
    ['month 0 carried into the year before', [['2025-00-15']], [2024, 11, 1]],
    ['the month of an entry whose day is not a date', [['2025-03-xx']], [2025, 2, 1]],
    [
      'the reference when entries lack a number',
      [['2025', 'abc', '', 'x-01-01', '2024-ab-01', '-03-01']],
      [2025, 5, 1],
    ],
  ])('earliestMonth gives %s', (_case, logs, month) => {
    // Settled logs are answered from an index kept per log, others by a walk: both must agree.
    for (const habits of [logs.map((log) => ({ log })), logs.map((log) => ({ log: settledLog([...log]) }))]) {
      expect(earliestMonth(habits, local(...reference)).getTime()).toBe(at(month))
    }
  })

  it('earliestMonth skips records without a log and entries that are not text', () => {
    const habits = [{}, { log: null }, { log: [null, 42, '2025-02-03'] }]
    expect(earliestMonth(habits, local(...reference)).getTime()).toBe(at([2025, 1, 1]))
  })
})

describe('countDaysInMonth', () => {
  it.each<[string, unknown[], number, number, number]>([
    [
      'distinct entries of the month',
      ['2025-06-01', '2025-06-01', '2025-06-15', '2025-07-01', '2024-06-03'],
      2025,
      5,
      2,
    ],
    ['an empty log', [], 2025, 5, 0],
    ['January, padded', ['2025-01-09', '2025-1-10', '2025-10-01'], 2025, 0, 1],
    ['December', ['2025-12-31', '2026-01-01'], 2025, 11, 1],
    ['whatever follows the prefix', ['2025-06-xx', '2025-06-', '2025-06-99'], 2025, 5, 3],
    ['only entries that begin with the prefix', ['12025-06-01', ' 2025-06-02', '2025-06-03'], 2025, 5, 1],
    ['entries that are not text', [null, 7, '2025-06-03'], 2025, 5, 1],
    ['an ordered log with repeats', ['2025-05-31', '2025-06-01', '2025-06-01', '2025-06-30', '2025-07-01'], 2025, 5, 2],
    ['the first month of an ordered log', ['2025-06-01', '2025-06-02', '2025-07-01'], 2025, 5, 2],
    ['the last month of an ordered log', ['2025-05-01', '2025-06-29', '2025-06-30'], 2025, 5, 2],
    ['a month no ordered entry falls in', ['2025-05-01', '2025-07-01'], 2025, 5, 0],
    ['a month before an ordered log', ['2025-05-01', '2025-07-01'], 2024, 5, 0],
    ['a log out of order', ['2025-06-03', '2025-06-01', '2025-06-02', '2025-06-01'], 2025, 5, 3],
  ])('counts %s', (_case, log, year, monthIndex, count) => {
    expect(countDaysInMonth(log, year, monthIndex)).toBe(count)
    expect(countDaysInMonth(settledLog([...log] as string[]), year, monthIndex)).toBe(count)
  })

  it('keeps no answer for a log that can still change', () => {
    const log = ['2025-06-01']
    expect(countDaysInMonth(log, 2025, 5)).toBe(1)
    log.unshift('2025-06-05')
    expect(countDaysInMonth(log, 2025, 5)).toBe(2)
  })
})

describe('daysInMonth', () => {
  it.each([
    [2024, 1, 29],
    [2025, 1, 28],
    [2100, 1, 28],
    [1900, 1, 28],
    [2000, 1, 29],
    [2025, 0, 31],
    [2025, 3, 30],
    [2025, 10, 30],
    [2025, 11, 31],
  ])('%i, month index %i has %i days', (year, monthIndex, days) => {
    expect(daysInMonth(year, monthIndex)).toBe(days)
  })
})

describe('completionPercent', () => {
  it.each([
    [2, 30, 7],
    [1, 31, 3],
    [16, 31, 52],
    [1, 28, 4],
    [7, 28, 25],
    [0, 30, 0],
    [31, 31, 100],
    [10, 30, 33],
    // Exact halves round up.
    [1, 8, 13],
    [3, 8, 38],
    [1, 200, 1],
    [23, 40, 58],
  ])('%i of %i days is %i percent', (done, days, percent) => {
    expect(completionPercent(done, days)).toBe(percent)
  })

  it('shows a month done every day so far against its full length', () => {
    const log = Array.from({ length: 10 }, (_, day) => `2025-06-${String(day + 1).padStart(2, '0')}`)
    const done = countDaysInMonth(log, 2025, 5)
    const days = daysInMonth(2025, 5)
    expect([done, days, completionPercent(done, days)]).toEqual([10, 30, 33])
  })
})

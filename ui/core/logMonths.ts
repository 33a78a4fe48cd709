import { monthStart, monthValue, twoDigits } from './dates'
import { isSettledLog } from './habit'

const DECIMAL = /^\d+$/

function entryMonth(entry: unknown): Date | undefined {
  if (typeof entry !== 'string') return undefined
  const [year, month] = entry.split('-')
  if (year === undefined || month === undefined) return undefined
  if (!DECIMAL.test(year) || !DECIMAL.test(month)) return undefined
  return monthValue(Number(year), Number(month) - 1)
}

const ZERO = 48
const NINE = 57
const DASH = 45
const DIGIT_POSITIONS = [0, 1, 2, 3, 5, 6, 8, 9]

function digitAt(text: string, at: number): boolean {
  const code = text.charCodeAt(at)
  return code >= ZERO && code <= NINE
}

// YYYY-MM-DD with a month from 01 to 12: the keys whose text order is their months' order.
function isMonthOrderedKey(entry: unknown): entry is string {
  if (typeof entry !== 'string' || entry.length !== 10) return false
  if (entry.charCodeAt(4) !== DASH || entry.charCodeAt(7) !== DASH) return false
  for (const at of DIGIT_POSITIONS) if (!digitAt(entry, at)) return false
  const month = (entry.charCodeAt(5) - ZERO) * 10 + entry.charCodeAt(6) - ZERO
  return month >= 1 && month <= 12
}

interface LogIndex {
  // Every entry is such a key and none is smaller than the one before: a month is a range.
  ordered: boolean
  earliest: Date | undefined
}

function indexLog(log: readonly unknown[]): LogIndex {
  let ordered = true
  let previous = ''
  let earliestKey: string | undefined
  let earliest: Date | undefined
  for (const entry of log) {
    if (isMonthOrderedKey(entry)) {
      if (entry < previous) ordered = false
      previous = entry
      if (earliestKey === undefined || entry < earliestKey) earliestKey = entry
      continue
    }
    ordered = false
    const month = entryMonth(entry)
    if (month !== undefined && (earliest === undefined || month < earliest)) earliest = month
  }
  const keyMonth = entryMonth(earliestKey)
  if (keyMonth !== undefined && (earliest === undefined || keyMonth < earliest)) earliest = keyMonth
  return { ordered, earliest }
}

// A settled log is replaced whole, never changed, so one walk answers for its lifetime.
const indexes = new WeakMap<readonly unknown[], LogIndex>()

function logIndex(log: readonly unknown[]): LogIndex {
  if (!isSettledLog(log)) return indexLog(log)
  let index = indexes.get(log)
  if (index === undefined) {
    index = indexLog(log)
    indexes.set(log, index)
  }
  return index
}

/** The earliest month among the reference's and those of every log entry. */
export function earliestMonth(habits: readonly { log?: unknown }[], reference: Date): Date {
  let earliest = monthStart(reference)
  for (const habit of habits) {
    if (!Array.isArray(habit.log)) continue
    const month = logIndex(habit.log).earliest
    if (month !== undefined && month < earliest) earliest = month
  }
  return earliest
}

// The first position whose entry is not below `key`, in an ordered log.
function lowerBound(log: readonly string[], key: string): number {
  let low = 0
  let high = log.length
  while (low < high) {
    const middle = (low + high) >>> 1
    if ((log[middle] as string) < key) low = middle + 1
    else high = middle
  }
  return low
}

/** Distinct log entries that start with the month's "YYYY-MM-" prefix. */
export function countDaysInMonth(log: readonly unknown[], year: number, monthIndex: number): number {
  const prefix = `${year}-${twoDigits(monthIndex + 1)}-`
  if (logIndex(log).ordered) {
    const keys = log as readonly string[]
    let count = 0
    let last: string | undefined
    for (let at = lowerBound(keys, prefix); at < keys.length && (keys[at] as string).startsWith(prefix); at++) {
      if (keys[at] !== last) count++
      last = keys[at]
    }
    return count
  }
  const days = new Set<string>()
  for (const entry of log) {
    if (typeof entry === 'string' && entry.startsWith(prefix)) days.add(entry)
  }
  return days.size
}

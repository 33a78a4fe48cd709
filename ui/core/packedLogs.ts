import { twoDigits, type DateKey } from './dates'

// The host may hand the habit list over with each log of plain days packed into one string of
// base64url digits: "_" and three digits give a day's number counted from 1 January 1900, any
// other digit steps that many days and one past the entry before. Years of history then arrive
// as a tenth of the text or less, and each distinct day becomes one string however many logs
// hold it.
const DIGITS = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_'
const ABSOLUTE = 63
const LAST_DAY = 64 ** 3 - 1
// Any other character reads as 255, and one past the table as undefined: neither is a digit.
const DIGIT_VALUES = new Uint8Array(128).fill(255)
for (let i = 0; i < DIGITS.length; i++) DIGIT_VALUES[DIGITS.charCodeAt(i)] = i

const FIRST_DAY_MS = Date.UTC(1900, 0, 1)
const DAY_MS = 86_400_000
// Keys are kept in pages of this many days, made as a day of them is first met.
const PAGE_DAYS = 512

function keyOfDay(day: number): DateKey {
  const date = new Date(FIRST_DAY_MS + day * DAY_MS)
  return `${date.getUTCFullYear()}-${twoDigits(date.getUTCMonth() + 1)}-${twoDigits(date.getUTCDate())}`
}

type DayKeys = (day: number) => DateKey

function dayKeys(): DayKeys {
  const pages: DateKey[][] = []
  return (day) => {
    const page = (pages[Math.floor(day / PAGE_DAYS)] ??= new Array<DateKey>(PAGE_DAYS).fill(''))
    const slot = day % PAGE_DAYS
    return (page[slot] ||= keyOfDay(day))
  }
}

const digitAt = (packed: string, at: number): number => {
  const value = DIGIT_VALUES[packed.charCodeAt(at)]
  if (value === undefined || value > ABSOLUTE) throw new Error('A packed log holds something other than days')
  return value
}

// The number of entries: every digit, but three of each day written whole. An underscore found
// past a whole day's digits is the next whole day's mark.
function entryCount(packed: string): number {
  let count = packed.length
  for (let at = packed.indexOf('_'); at !== -1; at = packed.indexOf('_', at + 4)) count -= 3
  return count
}

function unpackDays(packed: string, keyOf: DayKeys): DateKey[] {
  // Made at its length, so that a long history holds no room to grow.
  const days = new Array<DateKey>(entryCount(packed))
  let day = -1
  let entry = 0
  for (let at = 0; at < packed.length; entry++) {
    const digit = digitAt(packed, at++)
    if (digit === ABSOLUTE) {
      if (at + 3 > packed.length) throw new Error('A packed log ends inside a day')
      day = (digitAt(packed, at) << 12) | (digitAt(packed, at + 1) << 6) | digitAt(packed, at + 2)
      at += 3
    } else {
      if (day < 0) throw new Error('A packed log starts with a step')
      day += digit + 1
      if (day > LAST_DAY) throw new Error('A packed log steps past its last day')
    }
    days[entry] = keyOf(day)
  }
  return days
}

/**
 * The habit list as stored, from the host's packed form: every record's log that is a string
 * becomes its list of days again. The host packs only where no log was a string to begin with.
 */
export function unpackLogs(list: unknown): unknown {
  if (!Array.isArray(list)) return list
  const keyOf = dayKeys()
  for (const record of list as unknown[]) {
    if (typeof record !== 'object' || record === null || Array.isArray(record)) continue
    const fields = record as { log?: unknown }
    if (typeof fields.log === 'string') fields.log = unpackDays(fields.log, keyOf)
  }
  return list
}

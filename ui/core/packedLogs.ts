import { twoDigits, type DateKey } from './dates'

// The host may hand the habit list over with each log of plain days packed into one string:
// three base64url digits a day, its number counted from 1 January 1900. Years of history then
// arrive as a tenth of the text, and each distinct day becomes one string however many logs
// hold it.
const DIGITS = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_'
// A repeated group of three would make the engine's matcher crawl over years of history.
const PACKED_DIGITS = /^[A-Za-z0-9_-]*$/
const DIGIT_VALUES = new Uint8Array(128)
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

function unpackDays(packed: string, keyOf: DayKeys): DateKey[] {
  if (packed.length % 3 !== 0 || !PACKED_DIGITS.test(packed))
    throw new Error('A packed log holds something other than days')
  const count = packed.length / 3
  const days = new Array<DateKey>(count)
  for (let i = 0, at = 0; i < count; i++, at += 3) {
    const day =
      (DIGIT_VALUES[packed.charCodeAt(at)]! << 12) |
      (DIGIT_VALUES[packed.charCodeAt(at + 1)]! << 6) |
      DIGIT_VALUES[packed.charCodeAt(at + 2)]!
    days[i] = keyOf(day)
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

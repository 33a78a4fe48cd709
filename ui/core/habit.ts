import { markRaw } from 'vue'
import { todayKey, type DateKey } from './dates'

export interface HabitDraft {
  name: string
  description: string
  isImportant: boolean
}

export interface HabitRecord extends HabitDraft {
  id: string
  log: DateKey[]
}

const ID_TEMPLATE = '10000000-1000-4000-8000-100000000000'
const RANDOM_DIGITS = /[018]/g
const RANDOM_BYTES_PER_ID = 31

/** A random version-4 UUID; each replaced digit takes the low bits of its own random byte. */
export function newHabitId(): string {
  const bytes = crypto.getRandomValues(new Uint8Array(RANDOM_BYTES_PER_ID))
  let next = 0
  return ID_TEMPLATE.replace(RANDOM_DIGITS, (digit) => {
    const byte = bytes[next++] ?? 0
    const value = digit === '8' ? 8 ^ (byte & 3) : Number(digit) ^ (byte & 15)
    return value.toString(16)
  })
}

const settledLogs = new WeakSet<readonly DateKey[]>()

/**
 * A log as the collection holds it: outside Vue's reactivity, so watching the collection does
 * not visit every day of the history. A change must therefore replace the whole list.
 */
export function settledLog(entries: DateKey[]): DateKey[] {
  settledLogs.add(entries)
  return markRaw(entries)
}

/** Whether a log came from settledLog, and so is replaced whole, never changed in place. */
export function isSettledLog(entries: unknown): boolean {
  return Array.isArray(entries) && settledLogs.has(entries)
}

// Stored records are taken as they were read, so a missing log or a non-boolean flag can occur.
export function habitLog(habit: HabitRecord): readonly DateKey[] {
  return Array.isArray(habit.log) ? habit.log : []
}

export function isImportant(habit: HabitRecord): boolean {
  return habit.isImportant === true
}

// The board asks every log about today on each render; an open habit's answer reads its whole
// history, so a settled log keeps its last answer.
const lastLookups = new WeakMap<readonly DateKey[], { key: DateKey; done: boolean }>()

// Ticks are appended, so a recent day is found near the end without reading the whole history.
export function isDoneOn(habit: HabitRecord, key: DateKey): boolean {
  const log = habitLog(habit)
  if (!isSettledLog(log)) return log.lastIndexOf(key) !== -1
  const last = lastLookups.get(log)
  if (last?.key === key) return last.done
  const done = log.lastIndexOf(key) !== -1
  lastLookups.set(log, { key, done })
  return done
}

export function isDoneToday(habit: HabitRecord): boolean {
  return isDoneOn(habit, todayKey())
}

export const UNTITLED_HABIT = 'Untitled habit'

/** The name to show and read out: a blank one (spaces count) stands in as "Untitled habit". */
export function displayName(habit: HabitDraft): string {
  return typeof habit.name === 'string' && habit.name.trim() !== '' ? habit.name : UNTITLED_HABIT
}

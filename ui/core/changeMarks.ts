import { toRaw } from 'vue'
import type { DateKey } from './dates'
import { habitLog, type HabitRecord } from './habit'
import { EDITED_FIELDS, type EditedField, type SyncMarks } from './merge'

// Marks of deletions and taken-back ticks older than this are dropped: a copy of the store
// that old has long been merged, and the marks stay small however long Ritmora is used.
export const MARK_RETENTION_MS = 400 * 24 * 60 * 60 * 1000

interface Seen {
  fields: Pick<HabitRecord, EditedField>
  log: readonly DateKey[]
}

// A change is dated after every mark it overrides: a mark taken in from a machine whose clock
// runs ahead would otherwise outweigh the change made here after it.
function dateAfter(now: number, ...marks: (number | undefined)[]): number {
  const last = Math.max(...marks.map((at) => at ?? -Infinity))
  return now > last ? now : last + 1
}

function seenOf(habit: HabitRecord): Seen {
  return {
    fields: { name: habit.name, description: habit.description, isImportant: habit.isImportant },
    log: habitLog(habit),
  }
}

export interface ChangeRecorder {
  /** Dates in `marks` what changed since the last call; true when the marks changed. */
  record(habits: readonly HabitRecord[], marks: SyncMarks, now: number): boolean
  /** Takes `habits` as seen without dating anything: what was loaded or merged. */
  reset(habits: readonly HabitRecord[]): void
}

/**
 * Keeps what this machine last wrote, and compares each write with it: a field that differs
 * was edited, a habit that is gone was deleted, a day that left a log was taken back. A tick
 * costs one record's log, since unchanged logs are the same list.
 */
export function createChangeRecorder(): ChangeRecorder {
  let seen = new Map<string, Seen>()

  function reset(habits: readonly HabitRecord[]): void {
    seen = new Map()
    for (const habit of toRaw(habits)) if (!seen.has(habit.id)) seen.set(habit.id, seenOf(toRaw(habit)))
  }

  function record(proxied: readonly HabitRecord[], marks: SyncMarks, now: number): boolean {
    const habits = toRaw(proxied)
    let changed = false
    const next = new Map<string, Seen>()
    for (const proxiedHabit of habits) {
      const habit = toRaw(proxiedHabit)
      if (next.has(habit.id)) continue
      const current = seenOf(habit)
      next.set(habit.id, current)
      const before = seen.get(habit.id)
      if (!before) continue
      for (const field of EDITED_FIELDS) {
        if (current.fields[field] === before.fields[field]) continue
        const edited = marks.edited[habit.id]
        marks.edited[habit.id] = { ...edited, [field]: dateAfter(now, edited?.[field]) }
        changed = true
      }
      if (current.log !== before.log && markTicks(habit.id, before.log, current.log, marks, now)) changed = true
    }
    for (const id of seen.keys()) {
      if (next.has(id)) continue
      const edited = marks.edited[id] ?? {}
      marks.deleted[id] = dateAfter(now, ...EDITED_FIELDS.map((field) => edited[field]))
      delete marks.edited[id]
      changed = true
    }
    seen = next
    return prune(marks, now) || changed
  }

  return { record, reset }
}

// Up to this many days between the start and the end two logs share are each looked up in
// the other log; more are put in sets.
const FEW_DAYS = 16

interface Days {
  has(day: DateKey): boolean
}

function markTicks(id: string, before: readonly DateKey[], after: readonly DateKey[], marks: SyncMarks, now: number) {
  // A tick adds or takes back a day or so in a log of years: the days both logs hold alike at
  // their start and end are in both, so only those between can have come or gone.
  const shorter = Math.min(before.length, after.length)
  let start = 0
  while (start < shorter && before[start] === after[start]) start++
  let end = 0
  while (end < shorter - start && before[before.length - 1 - end] === after[after.length - 1 - end]) end++
  const left = before.slice(start, before.length - end)
  const came = after.slice(start, after.length - end)
  const few = left.length + came.length <= FEW_DAYS
  const had: Days = few ? { has: (day) => before.includes(day) } : new Set(before)
  const has: Days = few ? { has: (day) => after.includes(day) } : new Set(after)
  let changed = false
  const days = marks.ticks[id] ?? {}
  for (const day of new Set(left)) {
    if (has.has(day)) continue
    days[day] = { done: false, at: dateAfter(now, days[day]?.at) }
    changed = true
  }
  // A tick given again after it was taken back must outweigh that mark elsewhere too.
  for (const day of new Set(came)) {
    if (had.has(day) || !days[day]) continue
    days[day] = { done: true, at: dateAfter(now, days[day]?.at) }
    changed = true
  }
  if (changed) marks.ticks[id] = days
  return changed
}

function prune(marks: SyncMarks, now: number): boolean {
  const oldest = now - MARK_RETENTION_MS
  let changed = false
  for (const [id, at] of Object.entries(marks.deleted)) {
    if (at >= oldest) continue
    delete marks.deleted[id]
    changed = true
  }
  for (const [id, days] of Object.entries(marks.ticks)) {
    for (const [day, mark] of Object.entries(days)) {
      if (mark.at >= oldest) continue
      delete days[day]
      changed = true
    }
    if (Object.keys(days).length === 0) delete marks.ticks[id]
  }
  return changed
}

import { formatDateKey, type DateKey } from './dates'
import { habitLog, settledLog, type HabitRecord } from './habit'

/** The fields a person edits in the form; each change of one is dated in the marks. */
export const EDITED_FIELDS = ['name', 'description', 'isImportant'] as const
export type EditedField = (typeof EDITED_FIELDS)[number]

/** A tick taken back (or set again after that) on one day, and when. */
export interface TickMark {
  done: boolean
  at: number
}

/**
 * What a version's own history knows beyond its habits: when each field was last edited,
 * which habits were deleted, and which ticks were taken back. Without them an absent habit or
 * tick could mean either "never seen" or "removed", and only a removal may remove.
 */
export interface SyncMarks {
  edited: Record<string, Partial<Record<EditedField, number>>>
  deleted: Record<string, number>
  ticks: Record<string, Record<DateKey, TickMark>>
}

export interface Version {
  habits: HabitRecord[]
  marks: SyncMarks
}

export function emptyMarks(): SyncMarks {
  return { edited: {}, deleted: {}, ticks: {} }
}

export function hasMarks(marks: SyncMarks): boolean {
  return (
    Object.keys(marks.edited).length > 0 || Object.keys(marks.deleted).length > 0 || Object.keys(marks.ticks).length > 0
  )
}

const isObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value)
const isTime = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value)

/** The marks as a file holds them; anything malformed is left out, as if never recorded. */
export function readMarks(stored: unknown): SyncMarks {
  const marks = emptyMarks()
  if (!isObject(stored)) return marks
  if (isObject(stored.edited)) {
    for (const [id, fields] of Object.entries(stored.edited)) {
      if (!isObject(fields)) continue
      const kept: Partial<Record<EditedField, number>> = {}
      for (const field of EDITED_FIELDS) {
        const at = fields[field]
        if (isTime(at)) kept[field] = at
      }
      marks.edited[id] = kept
    }
  }
  if (isObject(stored.deleted)) {
    for (const [id, at] of Object.entries(stored.deleted)) if (isTime(at)) marks.deleted[id] = at
  }
  if (isObject(stored.ticks)) {
    for (const [id, days] of Object.entries(stored.ticks)) {
      if (!isObject(days)) continue
      const kept: Record<DateKey, TickMark> = {}
      for (const [day, mark] of Object.entries(days)) {
        if (isObject(mark) && typeof mark.done === 'boolean' && isTime(mark.at))
          kept[day] = { done: mark.done, at: mark.at }
      }
      marks.ticks[id] = kept
    }
  }
  return marks
}

function sameLog(a: readonly DateKey[], b: readonly DateKey[]): boolean {
  if (a === b) return true
  if (a.length !== b.length) return false
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false
  return true
}

function latestTicks(
  mine: Record<DateKey, TickMark> | undefined,
  theirs: Record<DateKey, TickMark> | undefined,
): Record<DateKey, TickMark> | undefined {
  if (!theirs) return mine
  if (!mine) return theirs
  const merged = { ...mine }
  for (const [day, mark] of Object.entries(theirs)) {
    const own = merged[day]
    if (!own || mark.at > own.at) merged[day] = mark
  }
  return merged
}

// Ticks are a union: a day missing from one side was never seen there, unless a mark says it
// was taken back. Keeps mine's list itself where nothing changes.
function mergedLog(
  mine: readonly DateKey[],
  theirs: readonly DateKey[],
  ticks: Record<DateKey, TickMark> | undefined,
): readonly DateKey[] {
  if (!ticks && sameLog(mine, theirs)) return mine
  const present = new Set(mine)
  const added = theirs.filter((day) => !present.has(day))
  let days = added.length === 0 ? mine : mine.concat(added)
  if (ticks) {
    const taken = new Set<DateKey>()
    for (const [day, mark] of Object.entries(ticks)) {
      if (mark.done) {
        if (!present.has(day) && !added.includes(day)) days = days.concat(day)
      } else if (present.has(day) || added.includes(day)) taken.add(day)
    }
    if (taken.size > 0) days = days.filter((day) => !taken.has(day))
  }
  if (days === mine) return mine
  // A history kept in day order stays so; ticks from the other side fall into their places.
  const last = mine[mine.length - 1]
  if (last !== undefined && added.some((day) => day < last)) days = [...days].sort()
  return days
}

// Whether a habit was changed after it was deleted elsewhere: then the deletion did not know
// of the change, and the habit stays. A tick counts from the day after the deletion, since a
// tick of that day itself may have come before it.
function touchedAfter(habit: HabitRecord, edited: Partial<Record<EditedField, number>> | undefined, at: number) {
  if (edited && EDITED_FIELDS.some((field) => (edited[field] ?? -Infinity) > at)) return true
  const log = habitLog(habit)
  const deletedOn = formatDateKey(new Date(at))
  for (let i = log.length - 1; i >= 0; i--) if ((log[i] ?? '') > deletedOn) return true
  return false
}

function mergedRecord(
  mine: HabitRecord,
  theirs: HabitRecord,
  marks: { mine: SyncMarks; theirs: SyncMarks; base: SyncMarks | undefined },
  ticks: Record<DateKey, TickMark> | undefined,
): { record: HabitRecord; edited: Partial<Record<EditedField, number>> | undefined } {
  const id = mine.id
  const own = marks.mine.edited[id]
  const other = marks.theirs.edited[id]
  const known = marks.base?.edited[id]
  let record = mine
  const edited: Partial<Record<EditedField, number>> = {}
  for (const field of EDITED_FIELDS) {
    const mineAt = own?.[field]
    const theirsAt = other?.[field]
    if (mineAt !== undefined || theirsAt !== undefined) edited[field] = Math.max(mineAt ?? 0, theirsAt ?? 0)
    if (mine[field] === theirs[field]) continue
    // With the version last read here to compare with, a field both sides changed keeps this
    // machine's value; without one, the later change wins.
    const knownAt = known?.[field] ?? 0
    const theirsWins = marks.base
      ? (theirsAt ?? 0) > knownAt && !((mineAt ?? 0) > knownAt)
      : (theirsAt ?? 0) > (mineAt ?? 0)
    if (theirsWins) record = { ...record, [field]: theirs[field] }
  }
  const log = mergedLog(habitLog(mine), habitLog(theirs), ticks)
  if (log !== habitLog(mine)) record = { ...record, log: settledLog([...log]) }
  return { record, edited }
}

/**
 * Combines this machine's version with another one so that nothing a person did on either
 * side is lost. `base` is the version this machine last read or merged, where it has one:
 * it tells a field changed on both sides from one changed on one side only. Records that
 * come out unchanged are mine's own objects.
 */
export function mergeVersions(mine: Version, theirs: Version, base?: SyncMarks): Version {
  const deleted: Record<string, number> = { ...mine.marks.deleted }
  for (const [id, at] of Object.entries(theirs.marks.deleted)) deleted[id] = Math.max(at, deleted[id] ?? at)
  const marks: SyncMarks = { edited: {}, deleted, ticks: {} }
  const theirsById = new Map(theirs.habits.map((habit) => [habit.id, habit]))
  const mineIds = new Set(mine.habits.map((habit) => habit.id))

  const kept = new Map<string, HabitRecord>()
  const keep = (
    id: string,
    record: HabitRecord,
    edited: Partial<Record<EditedField, number>> | undefined,
    ticks: Record<DateKey, TickMark> | undefined,
  ) => {
    const at = deleted[id]
    if (at !== undefined) {
      if (!touchedAfter(record, edited, at)) return
      delete deleted[id]
    }
    kept.set(id, record)
    if (edited && Object.keys(edited).length > 0) marks.edited[id] = edited
    if (ticks && Object.keys(ticks).length > 0) marks.ticks[id] = ticks
  }

  for (const habit of mine.habits) {
    if (kept.has(habit.id)) continue
    const other = theirsById.get(habit.id)
    const ticks = latestTicks(mine.marks.ticks[habit.id], theirs.marks.ticks[habit.id])
    if (!other) {
      const log = ticks ? mergedLog(habitLog(habit), [], ticks) : habitLog(habit)
      keep(
        habit.id,
        log === habitLog(habit) ? habit : { ...habit, log: settledLog([...log]) },
        mine.marks.edited[habit.id],
        ticks,
      )
      continue
    }
    const { record, edited } = mergedRecord(habit, other, { mine: mine.marks, theirs: theirs.marks, base }, ticks)
    keep(habit.id, record, edited, ticks)
  }
  for (const habit of theirs.habits) {
    if (mineIds.has(habit.id) || kept.has(habit.id)) continue
    const ticks = latestTicks(mine.marks.ticks[habit.id], theirs.marks.ticks[habit.id])
    const log = ticks ? mergedLog(habitLog(habit), [], ticks) : habitLog(habit)
    const record = log === habitLog(habit) ? habit : { ...habit, log: settledLog([...log]) }
    keep(habit.id, record, theirs.marks.edited[habit.id], ticks)
  }

  // Mine's order; a habit only the other side has follows the habit it follows there.
  const habits: HabitRecord[] = []
  const placed = new Set<string>()
  const followers = new Map<string | undefined, HabitRecord[]>()
  let previous: string | undefined
  for (const habit of theirs.habits) {
    if (!mineIds.has(habit.id) && kept.get(habit.id) && !placed.has(habit.id)) {
      placed.add(habit.id)
      const list = followers.get(previous) ?? []
      list.push(kept.get(habit.id) as HabitRecord)
      followers.set(previous, list)
      // A run of new habits stays together behind the habit that leads it.
      continue
    }
    if (kept.has(habit.id)) previous = habit.id
  }
  const place = (after: string | undefined) => {
    for (const follower of followers.get(after) ?? []) habits.push(follower)
  }
  place(undefined)
  const done = new Set<string>()
  for (const habit of mine.habits) {
    const record = kept.get(habit.id)
    if (!record || done.has(habit.id)) continue
    done.add(habit.id)
    habits.push(record)
    place(habit.id)
  }
  return { habits, marks }
}

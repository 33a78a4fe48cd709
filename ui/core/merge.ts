import { formatDateKey, type DateKey } from './dates'
import { habitLog, isSettledLog, settledLog, type HabitRecord } from './habit'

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

// A settled log never changes, so whether it is in day order is worked out once.
const dayOrder = new WeakMap<readonly DateKey[], boolean>()

function inDayOrder(days: readonly DateKey[]): boolean {
  const known = dayOrder.get(days)
  if (known !== undefined) return known
  let ordered = true
  for (let i = 1; i < days.length && ordered; i++) ordered = (days[i - 1] as DateKey) <= (days[i] as DateKey)
  if (isSettledLog(days)) dayOrder.set(days, ordered)
  return ordered
}

// Where `day` belongs in a list in day order: after every day before it or equal to it.
function placeOf(days: readonly DateKey[], day: DateKey): number {
  let low = 0
  let high = days.length
  while (low < high) {
    const middle = (low + high) >>> 1
    if ((days[middle] as DateKey) <= day) low = middle + 1
    else high = middle
  }
  return low
}

// Beyond this many days, inserting each would move the history more often than one pass does.
const FEW_DAYS = 16

// Two histories in day order as one, in one pass; repeats within mine stay as they are.
function joinInDayOrder(mine: readonly DateKey[], theirs: readonly DateKey[]): readonly DateKey[] {
  const days: DateKey[] = []
  let i = 0
  let j = 0
  while (i < mine.length || j < theirs.length) {
    const own = mine[i]
    const other = theirs[j]
    if (other === undefined || (own !== undefined && own < other)) {
      days.push(own as DateKey)
      i++
    } else if (own === other) {
      days.push(own)
      i++
      if (mine[i] !== other) j++
    } else {
      days.push(other)
      j++
    }
  }
  if (days.length === mine.length) return mine
  dayOrder.set(days, true)
  return days
}

// Mine's days with theirs' other days in their places; mine's list itself when theirs adds none.
// Theirs is mostly a few days (the host leaves out those mine has), each put in place by a
// binary search in a history kept in day order, as ticks make it.
function unionOfDays(mine: readonly DateKey[], theirs: readonly DateKey[]): readonly DateKey[] {
  if (theirs.length === 0 || sameLog(mine, theirs)) return mine
  if (!inDayOrder(mine)) {
    const present = new Set(mine)
    const added = theirs.filter((day) => !present.has(day))
    return added.length === 0 ? mine : mine.concat(added)
  }
  if (theirs.length > FEW_DAYS && inDayOrder(theirs)) return joinInDayOrder(mine, theirs)
  let days: DateKey[] | undefined
  for (const day of theirs) {
    const list = days ?? mine
    const at = placeOf(list, day)
    if (list[at - 1] === day) continue
    days ??= [...mine]
    days.splice(at, 0, day)
  }
  if (days) dayOrder.set(days, true)
  return days ?? mine
}

// Ticks are a union: a day missing from one side was never seen there, unless a mark says it
// was taken back (or given again after that). Answers mine's list itself or a new one.
function mergedLog(
  mine: readonly DateKey[],
  theirs: readonly DateKey[],
  ticks: Record<DateKey, TickMark> | undefined,
): readonly DateKey[] {
  let days = unionOfDays(mine, theirs)
  if (!ticks) return days
  const taken = new Set<DateKey>()
  for (const [day, mark] of Object.entries(ticks)) {
    const present = days.includes(day)
    if (mark.done && !present) days = unionOfDays(days, [day])
    else if (!mark.done && present) taken.add(day)
  }
  return taken.size === 0 ? days : days.filter((day) => !taken.has(day))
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
  if (log !== habitLog(mine)) record = { ...record, log: settledLog(log as DateKey[]) }
  return { record, edited }
}

/**
 * Combines this machine's version with another one so that nothing a person did on either
 * side is lost. `base` is the version this machine last read or merged, where it has one:
 * it tells a field changed on both sides from one changed on one side only. Records that
 * come out unchanged are mine's own objects.
 */
export function mergeVersions(mine: Version, theirs: Version, base?: SyncMarks): Version {
  const steps = mergeSteps(mine, theirs, base)
  for (;;) {
    const step = steps.next()
    if (step.done) return step.value
  }
}

/** As mergeVersions, pausing after each habit, so a caller can spread the work over frames. */
export function* mergeSteps(mine: Version, theirs: Version, base?: SyncMarks): Generator<void, Version> {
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
        log === habitLog(habit) ? habit : { ...habit, log: settledLog(log as DateKey[]) },
        mine.marks.edited[habit.id],
        ticks,
      )
      continue
    }
    const { record, edited } = mergedRecord(habit, other, { mine: mine.marks, theirs: theirs.marks, base }, ticks)
    keep(habit.id, record, edited, ticks)
    yield
  }
  for (const habit of theirs.habits) {
    if (mineIds.has(habit.id) || kept.has(habit.id)) continue
    const ticks = latestTicks(mine.marks.ticks[habit.id], theirs.marks.ticks[habit.id])
    const log = ticks ? mergedLog(habitLog(habit), [], ticks) : habitLog(habit)
    const record = log === habitLog(habit) ? habit : { ...habit, log: settledLog(log as DateKey[]) }
    keep(habit.id, record, theirs.marks.edited[habit.id], ticks)
  }

  // A deleted habit keeps its taken-back ticks while its deletion is kept: where an edit made
  // elsewhere after the deletion keeps the habit, they still go.
  for (const id of Object.keys(deleted)) {
    const ticks = latestTicks(mine.marks.ticks[id], theirs.marks.ticks[id])
    if (ticks && Object.keys(ticks).length > 0) marks.ticks[id] = ticks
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

import { invoke, invokeJson } from '../services/host'
import { notifyUser } from '../services/notify'
import { createChangeRecorder } from './changeMarks'
import { createCollectionJson } from './collectionJson'
import { todayKey } from './dates'
import { settledLog, type HabitRecord } from './habit'
import { hasMarks, mergeSteps, readMarks, type SyncMarks, type Version } from './merge'
import { unpackLogs } from './packedLogs'
import type { useMyHabitStore } from './myHabit'

type StoreHandle = number
type HabitStore = ReturnType<typeof useMyHabitStore>

const STORE_FILE = 'store.bin'
const HABITS_KEY = 'habits'
const INIT_KEY = 'init'
// What merging with another computer's copy needs beside the habits; absent until needed.
const SYNC_KEY = 'sync'

// A page that is not painted (a minimised window) gets no frames, and its writes must still go.
const FRAMELESS_WRITE_MS = 100
// Short enough that keeping the loaded records' texts ahead never holds a frame back.
const KEEP_AHEAD_SLICE_MS = 4

/** Runs `write` once the frame that shows the current change is on screen. */
export type AfterPaint = (write: () => void) => void

export const afterNextPaint: AfterPaint = (write) => {
  let done = false
  const once = () => {
    if (done) return
    done = true
    clearTimeout(fallback)
    write()
  }
  const fallback = setTimeout(once, FRAMELESS_WRITE_MS)
  // A task queued from the frame callback runs after that frame's paint.
  requestAnimationFrame(() => setTimeout(once, 0))
}

// A version of the store that another program put in place, as the host hands it over.
interface Arrival {
  id: number
  from: string
  members?: Record<string, unknown>
}

export interface Persistence {
  /** The start-up sequence; never rejects, every failure ends in the error notice. */
  initPersistence(): Promise<void>
  openStore(): Promise<StoreHandle>
  isInitialized(): Promise<boolean>
  initializeStore(): Promise<void>
}

// Records are taken as stored, since the habit helpers tolerate missing fields; an entry that is
// no object at all could not be shown or found, and would break every view that lists habits.
function storedRecords(stored: unknown): HabitRecord[] {
  if (!Array.isArray(stored)) return []
  const records = stored.filter(
    (entry): entry is HabitRecord => typeof entry === 'object' && entry !== null && !Array.isArray(entry),
  )
  for (const record of records) if (Array.isArray(record.log)) record.log = settledLog(record.log)
  return records
}

export function createPersistence(store: HabitStore, afterPaint: AfterPaint = afterNextPaint): Persistence {
  // One slot per document; a failed open leaves it empty so the next call retries.
  let storeHandle: StoreHandle | undefined
  let pendingOpen: Promise<StoreHandle> | undefined

  async function openStore(): Promise<StoreHandle> {
    if (storeHandle !== undefined) return storeHandle
    pendingOpen ??= invoke<StoreHandle>('storeOpen', { path: STORE_FILE }).then(
      (handle) => {
        storeHandle = handle
        return handle
      },
      (error: unknown) => {
        pendingOpen = undefined
        throw error
      },
    )
    return pendingOpen
  }

  async function readKey(key: string): Promise<unknown> {
    const [value] = await invoke<[unknown, boolean]>('storeGet', { handle: await openStore(), key })
    // An entry holding null counts as missing, like an absent one.
    return value ?? undefined
  }

  // The list comes with its logs packed where the host can, which spares the page a string per
  // entry of the history.
  async function readHabits(): Promise<unknown> {
    const [value, , packed] = await invoke<[unknown, boolean, boolean?]>('storeGet', {
      handle: await openStore(),
      key: HABITS_KEY,
      packLogs: true,
    })
    return packed === true ? unpackLogs(value) : (value ?? undefined)
  }

  async function writeKey(key: string, value: unknown): Promise<void> {
    await invoke<null>('storeSet', { handle: await openStore(), key, value })
  }

  async function isInitialized(): Promise<boolean> {
    return (await readKey(INIT_KEY)) !== undefined
  }

  async function initializeStore(): Promise<void> {
    await writeKey(HABITS_KEY, [])
    await writeKey(INIT_KEY, todayKey())
  }

  // Handing the collection to the host costs time that grows with the history, so the write
  // waits until the change is painted; leaving the page sends it at once. The text is the
  // snapshot, and only records changed since the last write are serialised anew.
  function subscribeToChanges(handle: StoreHandle, stored: { marks: SyncMarks; hadMarks: boolean }): void {
    const collectionJson = createCollectionJson()
    // Without the loaded records' texts the first write after start would serialise the whole
    // history at once; they are made in short slices once the board is on screen.
    const keepAhead = () => {
      const sliceEnd = performance.now() + KEEP_AHEAD_SLICE_MS
      if (!collectionJson.keepAhead(store.habits, () => performance.now() >= sliceEnd)) setTimeout(keepAhead, 0)
    }
    afterPaint(keepAhead)
    const recorder = createChangeRecorder()
    recorder.reset(store.habits)
    let marks = stored.marks
    // The marks as last read, written or merged: what the file's next version grew from, and
    // so what tells a field changed on both sides from one the other side changed after this one.
    let knownMarks = structuredClone(marks)
    let marksStored = stored.hadMarks
    let writePending = false
    let changes = 0
    // While a merge makes the texts of the records it changed, its own write comes after them.
    let mergeWriting = false
    // Merged arrivals the host has not been told of yet, in the order they came: it holds its
    // saves until a write holding the merge is accepted.
    let unreported: number[] = []
    let allReported: (() => void) | undefined
    let marksRefused = false
    // Resolves to whether the host took the value; a refused one is sent again by the next write.
    const send = (key: string, valuePieces: readonly string[]): Promise<boolean> =>
      invokeJson<null>('storeSet', [
        `{"handle":${JSON.stringify(handle)},"key":${JSON.stringify(key)},"value":`,
        ...valuePieces,
        '}',
      ]).then(
        () => true,
        () => false,
      )
    // Absent until there is a first mark, so a file that needs none keeps its two keys alone.
    const writeMarks = async (changed: boolean): Promise<boolean> => {
      if (!(changed || marksRefused) || (!marksStored && !hasMarks(marks))) return true
      marksStored = true
      marksRefused = false
      const accepted = await send(SYNC_KEY, [JSON.stringify(marks)])
      if (!accepted) marksRefused = true
      return accepted
    }
    const report = async (merges: readonly number[]) => {
      // A later write may have been accepted first.
      const due = merges.filter((id) => unreported.includes(id))
      unreported = unreported.filter((id) => !due.includes(id))
      for (const id of due) await invoke('storeMerged', { handle, id }).catch(() => undefined)
      if (unreported.length === 0) allReported?.()
    }
    const write = () => {
      if (!writePending) return
      writePending = false
      const marksChanged = recorder.record(store.habits, marks, Date.now())
      const merges = unreported.slice()
      const written = [
        send(HABITS_KEY, collectionJson.pieces(store.habits)),
        // The host's copy of the marks must hold the merge too before it is reported.
        writeMarks(marksChanged || merges.length > 0),
      ]
      if (marksChanged) knownMarks = structuredClone(marks)
      if (merges.length > 0) {
        void Promise.all(written).then((accepted) => {
          if (accepted.every(Boolean)) void report(merges)
        })
      }
    }
    // A patch reports synchronously and a following action in the same run is not reported
    // again, so the callback only schedules; the write reads the collection as it is then.
    store.$subscribe(
      () => {
        changes++
        if (writePending) return
        writePending = true
        afterPaint(() => {
          if (!mergeWriting) write()
        })
      },
      { detached: true, flush: 'sync' },
    )
    // The host asks the page before it closes the window, which fires beforeunload.
    window.addEventListener('beforeunload', write)
    window.addEventListener('pagehide', write)
    document.addEventListener('visibilitychange', write)

    // Runs `work` in slices short enough to keep frames coming, until it says it is done.
    const inSlices = (work: (enough: () => boolean) => boolean) =>
      new Promise<void>((resolve) => {
        const slice = () => {
          const sliceEnd = performance.now() + KEEP_AHEAD_SLICE_MS
          if (work(() => performance.now() >= sliceEnd)) resolve()
          else setTimeout(slice, 0)
        }
        slice()
      })

    // Another program replaced the store file, or left a conflict copy: merged into what is
    // shown, in place, and written once as any change is.
    async function merge(arrival: Arrival): Promise<void> {
      const members = arrival.members ?? {}
      const theirs = { habits: storedRecords(members[HABITS_KEY]), marks: readMarks(members[SYNC_KEY]) }
      // Taken before the writes below: the arrived file cannot hold what they bring.
      const base = arrival.from === STORE_FILE ? knownMarks : undefined
      let merged: Version | undefined
      while (!merged) {
        // The marks must hold every change made here before they are compared.
        write()
        const changesBefore = changes
        const steps = mergeSteps({ habits: store.habits, marks }, theirs, base)
        let result: Version | undefined
        await inSlices((enough) => {
          for (;;) {
            const step = steps.next()
            if (step.done) result = step.value
            if (step.done || enough()) return step.done === true
          }
        })
        // A change made here meanwhile is merged too: the merge starts again from it.
        if (changes === changesBefore) merged = result
      }
      // One change of the list: a record that changed is a new object, and a view bound to the
      // old one (the Edit form) follows its id to the new one.
      store.$patch((state) => {
        state.habits = merged.habits
      })
      marks = merged.marks
      knownMarks = structuredClone(marks)
      recorder.reset(store.habits)
      mergeWriting = true
      await new Promise<void>((resolve) => afterPaint(resolve))
      await inSlices((enough) => collectionJson.keepAhead(store.habits, enough))
      // The write hands the whole list over at once: it gets a frame's time of its own.
      await new Promise<void>((resolve) => afterPaint(resolve))
      mergeWriting = false
      unreported.push(arrival.id)
      writePending = true
      write()
    }

    async function followOutsideChanges(): Promise<void> {
      for (;;) {
        let arrival: Arrival | null
        try {
          arrival = await invoke<Arrival | null>('storeNextChange', { handle })
        } catch {
          return
        }
        // A newer document took over the watch.
        if (!arrival) return
        await merge(arrival)
        // The host answers at once with a merge not reported yet, so the next one is asked for
        // once a write holding this one is accepted: its own, or after a refusal the next change's.
        await new Promise<void>((resolve) => {
          if (unreported.length === 0) resolve()
          else allReported = resolve
        })
      }
    }
    void followOutsideChanges()
  }

  async function initPersistence(): Promise<void> {
    let firstRun: boolean
    let handle: StoreHandle
    let storedMarks: unknown
    try {
      handle = await openStore()
      const stored = await readHabits()
      const initialized = await isInitialized()
      storedMarks = await readKey(SYNC_KEY)
      // A stored value that is no list still counts as present, so it is not overwritten
      // before the user changes something.
      firstRun = !initialized && stored === undefined
      if (firstRun) {
        await initializeStore()
      } else {
        if (!initialized) await writeKey(INIT_KEY, todayKey())
        store.$patch({ habits: storedRecords(stored) })
      }
    } catch {
      void notifyUser('Error initializing Ritmora database!')
      return
    }
    subscribeToChanges(handle, { marks: readMarks(storedMarks), hadMarks: storedMarks !== undefined })
    void notifyUser(firstRun ? 'Welcome to Ritmora!' : 'Welcome back to Ritmora!')
  }

  return { initPersistence, openStore, isInitialized, initializeStore }
}

import { invoke, invokeJson } from '../services/host'
import { notifyUser } from '../services/notify'
import { createCollectionJson } from './collectionJson'
import { todayKey } from './dates'
import { settledLog, type HabitRecord } from './habit'
import type { useMyHabitStore } from './myHabit'

type StoreHandle = number
type HabitStore = ReturnType<typeof useMyHabitStore>

const STORE_FILE = 'store.bin'
const HABITS_KEY = 'habits'
const INIT_KEY = 'init'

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
  function subscribeToChanges(handle: StoreHandle): void {
    const collectionJson = createCollectionJson()
    // Without the loaded records' texts the first write after start would serialise the whole
    // history at once; they are made in short slices once the board is on screen.
    const keepAhead = () => {
      const sliceEnd = performance.now() + KEEP_AHEAD_SLICE_MS
      if (!collectionJson.keepAhead(store.habits, () => performance.now() >= sliceEnd)) setTimeout(keepAhead, 0)
    }
    afterPaint(keepAhead)
    let writePending = false
    const write = () => {
      if (!writePending) return
      writePending = false
      const args = `{"handle":${JSON.stringify(handle)},"key":${JSON.stringify(HABITS_KEY)},"value":${collectionJson.text(store.habits)}}`
      invokeJson<null>('storeSet', args).catch(() => {
        // The next change writes the whole collection again.
      })
    }
    // A patch reports synchronously and a following action in the same run is not reported
    // again, so the callback only schedules; the write reads the collection as it is then.
    store.$subscribe(
      () => {
        if (writePending) return
        writePending = true
        afterPaint(write)
      },
      { detached: true, flush: 'sync' },
    )
    // The host asks the page before it closes the window, which fires beforeunload.
    window.addEventListener('beforeunload', write)
    window.addEventListener('pagehide', write)
    document.addEventListener('visibilitychange', write)
  }

  async function initPersistence(): Promise<void> {
    let firstRun: boolean
    let handle: StoreHandle
    try {
      handle = await openStore()
      const stored = await readKey(HABITS_KEY)
      const initialized = await isInitialized()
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
    subscribeToChanges(handle)
    void notifyUser(firstRun ? 'Welcome to Ritmora!' : 'Welcome back to Ritmora!')
  }

  return { initPersistence, openStore, isInitialized, initializeStore }
}

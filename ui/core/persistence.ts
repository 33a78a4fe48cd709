import { invoke } from '../services/host'
import { notifyUser } from '../services/notify'
import { todayKey } from './dates'
import type { HabitRecord } from './habit'
import { useMyHabitStore } from './myHabit'

type StoreHandle = number

const STORE_FILE = 'store.bin'
const HABITS_KEY = 'habits'
const INIT_KEY = 'init'

let storeHandle: StoreHandle | undefined
let pendingOpen: Promise<StoreHandle> | undefined

// One slot per document; a failed open leaves it empty so the next call retries.
export async function openStore(): Promise<StoreHandle> {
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

export async function isInitialized(): Promise<boolean> {
  return (await readKey(INIT_KEY)) !== undefined
}

export async function initializeStore(): Promise<void> {
  await writeKey(HABITS_KEY, [])
  await writeKey(INIT_KEY, todayKey())
}

function subscribeToChanges(store: ReturnType<typeof useMyHabitStore>): void {
  let writeScheduled = false
  // A patch reports synchronously and a following action in the same run is not
  // reported again, so the callback only schedules; the microtask reads the
  // collection as the whole run left it.
  const writeAfterThisRun = () => {
    writeScheduled = false
    const snapshot: unknown = JSON.parse(JSON.stringify(store.habits))
    writeKey(HABITS_KEY, snapshot).catch(() => {
      // The next change writes the whole collection again.
    })
  }
  store.$subscribe(
    () => {
      if (writeScheduled) return
      writeScheduled = true
      queueMicrotask(writeAfterThisRun)
    },
    { detached: true, flush: 'sync' },
  )
}

// Records are taken as stored, since the habit helpers tolerate missing fields; an entry that is
// no object at all could not be shown or found, and would break every view that lists habits.
function storedRecords(stored: unknown): HabitRecord[] {
  if (!Array.isArray(stored)) return []
  return stored.filter(
    (entry): entry is HabitRecord => typeof entry === 'object' && entry !== null && !Array.isArray(entry),
  )
}

export async function initPersistence(): Promise<void> {
  const store = useMyHabitStore()
  let firstRun: boolean
  try {
    await openStore()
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
  subscribeToChanges(store)
  void notifyUser(firstRun ? 'Welcome to Ritmora!' : 'Welcome back to Ritmora!')
}

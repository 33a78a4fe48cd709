import { shallowRef } from 'vue'

export interface StatusMessage {
  text: string
  /** A new one for every message, so the same words said twice are still a change. */
  id: number
}

/** What the window's status region says last; App shows it, the views set it. */
export const statusMessage = shallowRef<StatusMessage | null>(null)

let lastId = 0

/** Tells a screen reader, politely, of what an action did where the page shows it only by its look. */
export function announce(text: string): void {
  statusMessage.value = { text, id: ++lastId }
}

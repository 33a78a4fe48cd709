import { flushPromises } from '@vue/test-utils'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import type { HabitRecord } from '../core/habit'
import { installFakeHost, installFakeNotification, storeHandlers, uninstallFakeHost } from './fakeHost'

const EMPTY_BOARD_TEXT = 'You have no habits yet'

const stored: HabitRecord[] = [{ name: 'Read', description: '', isImportant: true, id: 'id-read', log: [] }]

// Everything the app element ever showed, so a state painted and replaced in between is seen.
function recordShown(root: HTMLElement): string[] {
  const shown: string[] = []
  new MutationObserver(() => shown.push(root.textContent ?? '')).observe(root, {
    childList: true,
    subtree: true,
    characterData: true,
  })
  return shown
}

// Runs the page's entry module as the document would, once per case.
async function startPage(): Promise<{ root: HTMLElement; shown: string[] }> {
  document.body.innerHTML = '<div id="app"></div>'
  const root = document.querySelector<HTMLElement>('#app')!
  const shown = recordShown(root)
  vi.resetModules()
  await import('../main')
  return { root, shown }
}

beforeEach(() => {
  installFakeNotification('granted')
})

afterEach(() => {
  vi.useRealTimers()
  vi.unstubAllGlobals()
  uninstallFakeHost()
  document.body.innerHTML = ''
})

describe('start-up', () => {
  it('shows nothing until the stored habits are in, then the board with them', async () => {
    const store = storeHandlers({ habits: stored, init: '2024-01-01' })
    let answerRead!: () => void
    const readHeld = new Promise<void>((resolve) => (answerRead = resolve))
    installFakeHost({
      ...store,
      storeGet: async (args) => {
        await readHeld
        return store.storeGet!(args)
      },
    })
    const { root, shown } = await startPage()
    await flushPromises()
    expect(root.textContent).toBe('')

    answerRead()
    await vi.waitFor(() => expect(root.querySelector('.home label')?.textContent).toContain('Read'))
    expect(shown.filter((text) => text.includes(EMPTY_BOARD_TEXT))).toEqual([])
  })

  it('shows the empty board after a while when the host never answers', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] })
    installFakeHost({ storeOpen: () => new Promise(() => {}) })
    const { root } = await startPage()
    await vi.advanceTimersByTimeAsync(2900)
    expect(root.textContent).toBe('')
    await vi.advanceTimersByTimeAsync(100)
    vi.useRealTimers()
    await vi.waitFor(() => expect(root.textContent).toContain(EMPTY_BOARD_TEXT))
  })
})

import { enableAutoUnmount, flushPromises } from '@vue/test-utils'
import { afterEach, describe, expect, it, vi } from 'vitest'
import List from '../views/List.vue'
import { statusMessage } from '../views/announce'
import { ROWS_PER_FRAME } from '../views/rowsInFrames'
import { habitRecord, mountView } from './viewHarness'

function rows(): HTMLElement[] {
  return Array.from(document.querySelectorAll<HTMLElement>('.list__row'))
}

function buttonIn(scope: ParentNode, label: string): HTMLButtonElement {
  const found = Array.from(scope.querySelectorAll('button')).find(
    (candidate) => candidate.textContent?.trim() === label,
  )
  if (!found) throw new Error(`no button ${label}`)
  return found
}

function dialog(): HTMLElement | null {
  return document.querySelector('[role="alertdialog"]')
}

async function askToDelete(rowIndex: number): Promise<void> {
  buttonIn(rows()[rowIndex]!, 'Delete').click()
  await flushPromises()
}

enableAutoUnmount(afterEach)

afterEach(() => {
  document.body.innerHTML = ''
})

describe('List', () => {
  it('shows a long list a screenful at a time, one more each frame, until all rows are there', async () => {
    const frames: FrameRequestCallback[] = []
    vi.stubGlobal('requestAnimationFrame', (callback: FrameRequestCallback) => frames.push(callback))
    const habits = Array.from({ length: ROWS_PER_FRAME * 2 + 5 }, (_, i) => habitRecord({ name: `Habit ${i + 1}` }))
    await mountView(List, { path: '/list', habits })
    const shown = [rows().length]
    while (frames.length > 0) {
      frames.shift()!(performance.now())
      await flushPromises()
      shown.push(rows().length)
    }
    vi.unstubAllGlobals()
    expect(shown).toEqual([ROWS_PER_FRAME, ROWS_PER_FRAME * 2, habits.length])
    expect(rows().map((row) => row.querySelector('.list__name-text')?.textContent)).toEqual(
      habits.map((habit) => habit.name),
    )
  })

  it('marks important habits with a star and omits empty descriptions', async () => {
    await mountView(List, {
      path: '/list',
      habits: [habitRecord({ name: 'Plain' }), habitRecord({ name: 'Key', isImportant: true, description: 'Why' })],
    })
    const [plain, key] = rows()
    expect(plain!.querySelector('[title="Most important"]')).toBeNull()
    expect(plain!.querySelector('.list__description')).toBeNull()
    expect(key!.querySelector('[title="Most important"]')).not.toBeNull()
    expect(key!.querySelector('.list__description')?.textContent).toBe('Why')
    // The tooltip is not read out; the star's meaning is text before the name.
    expect(key!.querySelector('.list__name')?.textContent?.trim()).toBe('Most important: Key')
  })

  it('names each row button with its habit while showing the short label', async () => {
    await mountView(List, { path: '/list', habits: [habitRecord({ name: 'Read' }), habitRecord({ name: 'Run' })] })
    const buttons = rows().map((row) =>
      Array.from(row.querySelectorAll('button')).map((button) => [
        button.textContent?.trim(),
        button.getAttribute('aria-label'),
      ]),
    )
    expect(buttons).toEqual([
      [
        ['Edit', 'Edit Read'],
        ['Delete', 'Delete Read'],
      ],
      [
        ['Edit', 'Edit Run'],
        ['Delete', 'Delete Run'],
      ],
    ])
  })

  it('asks about the row it was opened from, quoting the name, and names itself by its heading', async () => {
    await mountView(List, { path: '/list', habits: [habitRecord({ name: 'Read' }), habitRecord({ name: 'Run' })] })
    expect(dialog()).toBeNull()
    await askToDelete(1)
    const box = dialog()!
    expect(document.activeElement?.textContent?.trim()).toBe('Cancel')
    expect(box.getAttribute('aria-modal')).toBe('true')
    expect(document.getElementById(box.getAttribute('aria-labelledby')!)?.textContent?.trim()).toBe('Delete Habit?')
    expect(box.querySelector('.dialog-text')?.textContent?.trim()).toBe('Are you sure you want to delete "Run"?')
    expect(box.querySelector('strong')?.textContent).toBe('"Run"')
    expect(
      document.getElementById(box.getAttribute('aria-describedby')!)?.textContent?.replace(/\s+/g, ' ').trim(),
    ).toBe(
      'Are you sure you want to delete "Run"? This action cannot be undone. All progress data will be permanently lost.',
    )
  })

  it.each<[string, (box: HTMLElement) => void]>([
    ['Cancel', (box) => buttonIn(box, 'Cancel').click()],
    ['a backdrop click', () => document.querySelector<HTMLElement>('.dialog-backdrop')!.click()],
    ['Escape', () => document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }))],
  ])('%s closes the dialog and keeps every habit', async (_case, cancel) => {
    const habits = [habitRecord(), habitRecord()]
    const { store } = await mountView(List, { path: '/list', habits: [...habits] })
    await askToDelete(0)
    cancel(dialog()!)
    await flushPromises()
    expect(dialog()).toBeNull()
    expect(store.habits).toEqual(habits)

    await askToDelete(1)
    expect(dialog()?.textContent).toContain(`"${habits[1]!.name}"`)
  })

  it('keeps the dialog open on a click inside its box', async () => {
    await mountView(List, { path: '/list', habits: [habitRecord()] })
    await askToDelete(0)
    dialog()!.querySelector<HTMLElement>('.dialog-note')!.click()
    await flushPromises()
    expect(dialog()).not.toBeNull()
  })

  it('deletes exactly the habit asked about when two share its name', async () => {
    const first = habitRecord({ name: 'Same' })
    const second = habitRecord({ name: 'Same' })
    const { store } = await mountView(List, { path: '/list', habits: [first, second] })
    await askToDelete(1)
    buttonIn(dialog()!, 'Delete').click()
    await flushPromises()
    expect(dialog()).toBeNull()
    expect(store.habits.map((habit) => habit.id)).toEqual([first.id])
    expect(statusMessage.value?.text).toBe('Deleted "Same".')
  })

  it('shows and names a habit with a blank name as "Untitled habit", keeping the name stored', async () => {
    const { store } = await mountView(List, { path: '/list', habits: [habitRecord({ name: '   ' })] })
    expect(rows()[0]!.querySelector('.list__name-text')?.textContent).toBe('Untitled habit')
    expect(
      Array.from(rows()[0]!.querySelectorAll('button')).map((button) => button.getAttribute('aria-label')),
    ).toEqual(['Edit Untitled habit', 'Delete Untitled habit'])
    await askToDelete(0)
    expect(dialog()!.querySelector('strong')?.textContent).toBe('"Untitled habit"')
    expect(store.habits[0]!.name).toBe('   ')
  })

  // The Delete button that opened the dialog is gone; focus must not fall back to the page's start.
  it.each([
    ['the row that took its place', 3, 1, 'Delete', 1],
    ['the row above, after the last row', 2, 1, 'Delete', 0],
    ['"Add Habit", after the only row', 1, 0, 'Add Habit', -1],
  ])('after a deletion focus goes to %s', async (_case, count, deleted, label, row) => {
    await mountView(List, { path: '/list', habits: Array.from({ length: count }, () => habitRecord()) })
    await askToDelete(deleted)
    buttonIn(dialog()!, 'Delete').click()
    await flushPromises()
    expect(document.activeElement?.textContent?.trim()).toBe(label)
    expect(rows().findIndex((candidate) => candidate.contains(document.activeElement))).toBe(row)
  })

  it('stays on screen with its two buttons after the last habit is deleted', async () => {
    const { store, router } = await mountView(List, { path: '/list', habits: [habitRecord()] })
    await askToDelete(0)
    buttonIn(dialog()!, 'Delete').click()
    await flushPromises()
    expect(store.habits).toEqual([])
    expect(document.querySelector('.list__rows')).toBeNull()
    expect(router.currentRoute.value.name).toBe('list')
    buttonIn(document, 'Import Presets').click()
    await vi.waitFor(() => expect(router.currentRoute.value.name).toBe('import'))
  })

  it('opens the edit route of the row', async () => {
    const habit = habitRecord()
    const { router } = await mountView(List, { path: '/list', habits: [habitRecord(), habit] })
    buttonIn(rows()[1]!, 'Edit').click()
    await vi.waitFor(() => expect(router.currentRoute.value.params).toEqual({ id: habit.id }))
  })
})

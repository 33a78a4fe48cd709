import { enableAutoUnmount, flushPromises } from '@vue/test-utils'
import { afterEach, describe, expect, it, vi } from 'vitest'
import Add from '../views/Add.vue'
import { statusMessage } from '../views/announce'
import Edit from '../views/Edit.vue'
import type { HabitRecord } from '../core/habit'
import { habitRecord, mountView } from './viewHarness'

function field(selector: string): HTMLInputElement {
  const element = document.querySelector<HTMLInputElement>(selector)
  if (!element) throw new Error(`no ${selector}`)
  return element
}

const nameInput = () => field('input[type="text"]')
const descriptionInput = () => field('textarea')
const importanceSwitch = () => field('input[role="switch"]')
const importanceText = () => document.querySelector('.habit-form__importance-text')?.textContent

function type(input: HTMLInputElement, value: string): void {
  input.value = value
  input.dispatchEvent(new Event('input'))
}

function button(label: string): HTMLButtonElement {
  const found = Array.from(document.querySelectorAll('button')).find(
    (candidate) => candidate.textContent?.trim() === label,
  )
  if (!found) throw new Error(`no button ${label}`)
  return found
}

async function settle(router: { currentRoute: { value: { name?: unknown } } }, name: string): Promise<void> {
  await flushPromises()
  await vi.waitFor(() => expect(router.currentRoute.value.name).toBe(name))
}

enableAutoUnmount(afterEach)

afterEach(() => {
  document.body.innerHTML = ''
})

describe('HabitForm', () => {
  it('focuses the name field and labels the switch by its caption', async () => {
    await mountView(Add, { path: '/add' })
    expect(document.activeElement).toBe(nameInput())
    const captionId = importanceSwitch().getAttribute('aria-labelledby')
    expect(document.getElementById(captionId!)?.textContent).toBe('Importance Level')
  })

  it('refuses to submit an empty name and accepts one made of spaces', async () => {
    const { store, router } = await mountView(Add, { path: '/add' })
    button('Add habit').click()
    await flushPromises()
    expect(store.habits).toHaveLength(0)
    expect(router.currentRoute.value.name).toBe('add')

    type(nameInput(), '   ')
    button('Add habit').click()
    await settle(router, 'list')
    expect(store.habits.map((habit) => habit.name)).toEqual(['   '])
  })

  it('marks a refused name invalid with a described reason until a name is typed', async () => {
    await mountView(Add, { path: '/add' })
    const state = () => {
      const describedBy = nameInput().getAttribute('aria-describedby')
      return {
        invalid: nameInput().getAttribute('aria-invalid'),
        reason: describedBy === null ? null : document.getElementById(describedBy)?.textContent?.trim(),
      }
    }
    // Said outright: the engine reads an empty required field as invalid by itself.
    expect(state()).toEqual({ invalid: 'false', reason: null })
    button('Add habit').click()
    await flushPromises()
    expect(state()).toEqual({ invalid: 'true', reason: 'Enter a name for the habit.' })
    expect(nameInput().closest('form')?.querySelector('[aria-live="assertive"] p')?.textContent?.trim()).toBe(
      'Enter a name for the habit.',
    )
    type(nameInput(), 'R')
    await flushPromises()
    expect(state()).toEqual({ invalid: 'false', reason: null })
  })
})

describe('Add', () => {
  it('adds a copy of its blank on submit and then shows the list with the new habit last', async () => {
    const existing = habitRecord({ name: 'Read' })
    const { store, router } = await mountView(Add, { path: '/add', habits: [existing] })
    expect(importanceText()).toBe('Low')
    type(nameInput(), 'Read')
    type(descriptionInput(), 'Slowly.')
    importanceSwitch().click()
    await flushPromises()
    expect(importanceText()).toBe('High')
    expect(store.habits).toHaveLength(1)

    button('Add habit').click()
    await settle(router, 'list')
    expect(store.habits).toHaveLength(2)
    const added = store.habits[1]!
    expect(added).toMatchObject({ name: 'Read', description: 'Slowly.', isImportant: true, log: [] })
    // The list shows the new row only by its look; a screen reader is told.
    expect(statusMessage.value?.text).toBe('Added "Read".')
    expect(added.id).not.toBe(existing.id)

    type(nameInput(), 'changed after adding')
    expect(added.name).toBe('Read')
  })

  it('adds nothing on Cancel, which lands on the board when the collection is empty', async () => {
    const { store, router } = await mountView(Add, { path: '/add' })
    type(nameInput(), 'Unsaved')
    button('Cancel').click()
    await settle(router, 'home')
    expect(store.habits).toHaveLength(0)
  })
})

describe('Edit', () => {
  it('writes each change into the stored record at once and keeps it on Cancel', async () => {
    const habit = habitRecord({ name: 'Run', description: 'Daily', log: ['2025-01-01'] })
    const { store, router } = await mountView(Edit, { path: `/edit/${habit.id}`, habits: [habitRecord(), habit] })
    expect(nameInput().value).toBe('Run')
    expect(importanceText()).toBe('Low')

    type(nameInput(), 'Run far')
    importanceSwitch().click()
    await flushPromises()
    expect(store.habits[1]).toMatchObject({ name: 'Run far', isImportant: true, id: habit.id, log: ['2025-01-01'] })
    expect(importanceText()).toBe('High')

    button('Cancel').click()
    await settle(router, 'list')
    expect(store.habits[1]!.name).toBe('Run far')
  })

  it('only navigates on Save changes, and not at all with a cleared name', async () => {
    const habit = habitRecord({ name: 'Run' })
    const { store, router } = await mountView(Edit, { path: `/edit/${habit.id}`, habits: [habit] })
    type(nameInput(), '')
    button('Save changes').click()
    await flushPromises()
    expect(router.currentRoute.value.name).toBe('edit')

    type(nameInput(), 'Walk')
    button('Save changes').click()
    await settle(router, 'list')
    expect(store.habits).toEqual([{ ...habit, name: 'Walk' }])
  })

  it('reads a stored flag that is not a boolean as Low, as the board counts it', async () => {
    const habit = { ...habitRecord(), isImportant: 'yes' } as unknown as HabitRecord
    await mountView(Edit, { path: `/edit/${habit.id}`, habits: [habit] })
    expect(importanceText()).toBe('Low')
    expect(importanceSwitch().checked).toBe(false)
  })

  it('binds the record of a new id when the route changes while the view stays open', async () => {
    const [first, second] = [habitRecord({ name: 'Run' }), habitRecord({ name: 'Read' })]
    const { store, router } = await mountView(Edit, { path: `/edit/${first.id}`, habits: [first, second] })
    await router.push(`/edit/${second.id}`)
    await flushPromises()
    expect(nameInput().value).toBe('Read')
    type(nameInput(), 'Read more')
    expect(store.habits.map((habit) => habit.name)).toEqual(['Run', 'Read more'])
  })

  it('goes to the list instead of showing a form when the id matches no habit', async () => {
    const { router } = await mountView(Edit, { path: '/edit/unknown', habits: [habitRecord()] })
    await settle(router, 'list')
    expect(document.querySelector('form')).toBeNull()
  })
})

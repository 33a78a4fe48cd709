import { enableAutoUnmount, flushPromises, type BaseWrapper, type VueWrapper } from '@vue/test-utils'
import { afterEach, describe, expect, it, vi } from 'vitest'
import Import from '../views/Import.vue'
import { statusMessage } from '../views/announce'
import { installFakeHost, uninstallFakeHost } from './fakeHost'
import type { Router } from 'vue-router'
import { habitRecord, mountView } from './viewHarness'

const tinyHabitNames = [
  'Start Small',
  'Find a Trigger',
  'Celebrate Immediately',
  'Practice Gratitude',
  'Mindfulness Meditation',
  'Reading Daily',
]

enableAutoUnmount(afterEach)

afterEach(() => {
  uninstallFakeHost()
  vi.restoreAllMocks()
})

async function openImport(habits = [habitRecord()]) {
  const view = await mountView(Import, { habits, path: '/import' })
  return { ...view, navigations: vi.spyOn(view.router, 'push') }
}

// The board loads lazily, so arriving there takes more than one flush.
async function expectArrivedHome(router: Router): Promise<void> {
  await vi.waitFor(() => expect(router.currentRoute.value.name).toBe('home'))
}

function entry(wrapper: VueWrapper, title: string) {
  const found = wrapper.findAll('.collection').find((item) => item.find('h2').text() === title)
  if (!found) throw new Error(`no collection titled ${title}`)
  return found
}

function button(wrapper: BaseWrapper<Node>, label: string) {
  const found = wrapper.findAll('button').find((item) => item.text() === label)
  if (!found) throw new Error(`no button labelled ${label}`)
  return found
}

async function startImport(wrapper: VueWrapper, title: string): Promise<void> {
  await entry(wrapper, title).find('button').trigger('click')
}

const dialog = (wrapper: VueWrapper) => wrapper.find('[role="dialog"]')

describe('collection list', () => {
  it('shows every collection with its author, photo or book square, and import count', async () => {
    const { wrapper } = await openImport()
    const rows = wrapper.findAll('.collection').map((item) => ({
      title: item.find('h2').text(),
      author: item.find('.collection__author').text(),
      photo: item.find('img').exists() ? item.find('img').attributes('alt') : 'book',
      action: item.find('button').text(),
    }))
    expect(rows).toEqual([
      {
        title: 'The 7 Habits of Highly Effective People',
        author: 'by Stephen R. Covey',
        photo: 'Monogram of Stephen R. Covey',
        action: 'Import 7 Habits',
      },
      { title: 'Million Dollar Habits', author: 'by Rachel Rodgers', photo: 'book', action: 'Import 7 Habits' },
      { title: 'Atomic Habits', author: 'by James Clear', photo: 'Monogram of James Clear', action: 'Import 4 Habits' },
      {
        title: 'The Power of Habit',
        author: 'by Charles Duhigg',
        photo: 'Monogram of Charles Duhigg',
        action: 'Import 6 Habits',
      },
      { title: 'Tiny Habits', author: 'by BJ Fogg', photo: 'Monogram of BJ Fogg', action: 'Import 6 Habits' },
      {
        title: 'Mindset: The New Psychology of Success',
        author: 'by Carol S. Dweck',
        photo: 'Monogram of Carol S. Dweck',
        action: 'Import 5 Habits',
      },
    ])
    expect(entry(wrapper, 'Million Dollar Habits').find('.collection__book').attributes('aria-hidden')).toBe('true')
  })

  it('keeps preset names unique, so two collections import in full one after the other', async () => {
    const { wrapper, store, router } = await openImport([])
    await startImport(wrapper, 'Atomic Habits')
    await flushPromises()
    await router.push('/import')
    await startImport(wrapper, 'Tiny Habits')
    await button(wrapper, 'Add to Existing Habits').trigger('click')
    expect(store.habitCount).toBe(10)
  })
})

describe('starting an import', () => {
  it('imports straight away into an empty collection and goes to the board', async () => {
    const { wrapper, store, router } = await openImport([])
    await startImport(wrapper, 'The 7 Habits of Highly Effective People')
    await flushPromises()

    expect(dialog(wrapper).exists()).toBe(false)
    expect(store.habits.map((habit) => [habit.name, habit.isImportant, habit.log])).toEqual(
      [
        'Be Proactive',
        'Begin with the End in Mind',
        'Put First Things First',
        'Think Win-Win',
        'Seek First to Understand, Then to Be Understood',
        'Synergize',
        'Sharpen the Saw',
      ].map((name) => [name, true, []]),
    )
    await expectArrivedHome(router)
  })

  it.each([
    { count: 1, line: 'You already have 1 habit. How would you like to import?' },
    { count: 3, line: 'You already have 3 habits. How would you like to import?' },
  ])('asks with $count existing habits', async ({ count, line }) => {
    const { wrapper, navigations } = await openImport(Array.from({ length: count }, () => habitRecord()))
    await startImport(wrapper, 'Atomic Habits')

    expect(dialog(wrapper).find('h2').text()).toBe('Import "Atomic Habits"?')
    expect(dialog(wrapper).find('.dialog-text').text()).toBe(line)
    expect(navigations).not.toHaveBeenCalled()
  })
})

describe('finishing an import', () => {
  it('adds to existing habits, skipping names already there', async () => {
    const kept = habitRecord({ name: 'Start Small', log: ['2025-01-02'] })
    const { wrapper, store, router } = await openImport([kept])
    await startImport(wrapper, 'Tiny Habits')
    await button(wrapper, 'Add to Existing Habits').trigger('click')
    await flushPromises()

    expect(store.habits.map((habit) => habit.name)).toEqual(tinyHabitNames)
    expect(store.habits[0]).toEqual(kept)
    await expectArrivedHome(router)

    expect(statusMessage.value?.text).toBe('Added 5 habits from "Tiny Habits".')

    await router.push('/import')
    await startImport(wrapper, 'Tiny Habits')
    await button(wrapper, 'Add to Existing Habits').trigger('click')
    await flushPromises()
    expect(store.habitCount).toBe(6)
    expect(statusMessage.value?.text).toBe('No habits added from "Tiny Habits": you have all of them already.')
    await expectArrivedHome(router)
  })

  it('describes the dialog by its question, and "Replace All Habits" by what it deletes', async () => {
    const { wrapper } = await openImport([habitRecord(), habitRecord()])
    await startImport(wrapper, 'Atomic Habits')
    const describedBy = (element: Element) =>
      document.getElementById(element.getAttribute('aria-describedby') ?? '')?.textContent?.trim()
    expect(describedBy(dialog(wrapper).element)).toBe('You already have 2 habits. How would you like to import?')
    expect(describedBy(button(wrapper, 'Replace All Habits').element)).toBe(
      'Deletes all 2 of your habits and all their progress, then adds the 4 habits of this collection.',
    )
  })

  it('replaces all habits with the collection, dropping their history', async () => {
    const { wrapper, store, router } = await openImport([
      habitRecord({ name: 'Start Small', log: ['2025-01-02'] }),
      habitRecord({ name: 'Walk', log: ['2025-01-03'] }),
    ])
    await startImport(wrapper, 'Tiny Habits')
    await button(wrapper, 'Replace All Habits').trigger('click')
    await flushPromises()

    expect(store.habits.map((habit) => [habit.name, habit.log])).toEqual(tinyHabitNames.map((name) => [name, []]))
    await expectArrivedHome(router)
  })

  it.each([
    { how: 'Cancel', cancel: (wrapper: VueWrapper) => button(wrapper, 'Cancel').trigger('click') },
    { how: 'the backdrop', cancel: (wrapper: VueWrapper) => wrapper.find('.dialog-backdrop').trigger('click') },
    {
      how: 'Escape',
      cancel: () => document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' })),
    },
  ])('imports nothing when cancelled with $how, and asks afresh next time', async ({ cancel }) => {
    const existing = [habitRecord()]
    const { wrapper, store, navigations } = await openImport(existing)
    await startImport(wrapper, 'Atomic Habits')
    await cancel(wrapper)
    await flushPromises()

    expect(dialog(wrapper).exists()).toBe(false)
    expect(store.habits).toEqual(existing)
    expect(navigations).not.toHaveBeenCalled()

    await startImport(wrapper, 'Tiny Habits')
    expect(dialog(wrapper).find('h2').text()).toBe('Import "Tiny Habits"?')
  })

  it('keeps the dialog open on a click inside its box', async () => {
    const { wrapper } = await openImport()
    await startImport(wrapper, 'Atomic Habits')
    await dialog(wrapper).find('.dialog-note').trigger('click')
    expect(dialog(wrapper).exists()).toBe(true)
  })
})

describe('View Book Details', () => {
  it("opens the collection's shop page", async () => {
    const host = installFakeHost({ linkOpen: () => null })
    const { wrapper } = await openImport()
    await button(entry(wrapper, 'Atomic Habits'), 'View Book Details').trigger('click')
    await flushPromises()
    expect(host.callsOf('linkOpen')).toEqual([{ url: expect.stringMatching(/^https:\/\/.*Atomic/) }])
  })

  it('logs a failure to open and leaves the view as it was', async () => {
    installFakeHost({ linkOpen: () => Promise.reject('Launcher failed') })
    const debug = vi.spyOn(console, 'debug').mockImplementation(() => {})
    const { wrapper, navigations } = await openImport()
    await button(entry(wrapper, 'Tiny Habits'), 'View Book Details').trigger('click')
    await flushPromises()

    expect(debug).toHaveBeenCalledWith('Failed to open URL:', 'Launcher failed')
    expect(navigations).not.toHaveBeenCalled()
    expect(dialog(wrapper).exists()).toBe(false)
  })
})

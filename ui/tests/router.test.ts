import { createPinia, setActivePinia } from 'pinia'
import { beforeEach, describe, expect, it } from 'vitest'
import { createApp } from 'vue'
import { createMemoryHistory } from 'vue-router'
import { useMyHabitStore } from '../core/myHabit'
import { createAppRouter, documentTitle, menuEntries, routes } from '../views/router'
import { habitRecord } from './viewHarness'

function setup(habitCount: number) {
  const store = useMyHabitStore()
  store.habits = Array.from({ length: habitCount }, () => habitRecord())
  const history = createMemoryHistory()
  return { store, history, router: createAppRouter(history) }
}

beforeEach(() => setActivePinia(createPinia()))

describe('route table', () => {
  it('lists the eight named routes in order, two of them needing habits', () => {
    expect(routes.map((route) => [route.name, route.path, route.meta?.requiresHabits === true])).toEqual([
      ['home', '/', false],
      ['add', '/add', false],
      ['edit', '/edit/:id', false],
      ['import', '/import', false],
      ['about', '/about', false],
      ['list', '/list', true],
      ['legal', '/legal', false],
      ['analytics', '/analytics', true],
    ])
  })
})

describe('habitGuard', () => {
  it.each([
    ['/analytics', 0, 'home'],
    ['/list', 0, 'home'],
    ['/analytics', 1, 'analytics'],
    ['/list', 2, 'list'],
    ['/add', 0, 'add'],
    ['/edit/unknown', 0, 'edit'],
    ['/import', 0, 'import'],
    ['/about', 0, 'about'],
  ])('a push to %s with %i habits ends on %s', async (path, habitCount, expected) => {
    const { router } = setup(habitCount)
    await router.push(path)
    expect(router.currentRoute.value.name).toBe(expected)
  })

  it('redirects the initial address when the collection is empty', async () => {
    const { history, router } = setup(0)
    history.replace('/analytics')
    createApp({ render: () => null }).use(router)
    await router.isReady()
    expect(router.currentRoute.value.name).toBe('home')
  })

  it('redirects a step back in the history once the collection has emptied', async () => {
    const { store, router } = setup(1)
    await router.push('/list')
    await router.push('/about')
    store.habits = []
    router.back()
    await new Promise<void>((resolve) => router.afterEach(() => resolve()))
    expect(router.currentRoute.value.name).toBe('home')
  })

  it('does not watch the collection: an open route stays after the last habit goes', async () => {
    const { store, router } = setup(1)
    await router.push('/list')
    store.habits = []
    await Promise.resolve()
    expect(router.currentRoute.value.name).toBe('list')
  })
})

describe('route knowledge', () => {
  it('gives the menu its five entries in order, needing habits where the route does', () => {
    expect(menuEntries.map(({ name, label, icon, needsHabits }) => [name, label, icon, needsHabits])).toEqual([
      ['home', 'Habit Board', 'today', false],
      ['analytics', 'Analytics', 'chart', true],
      ['list', 'Settings', 'list', true],
      ['about', 'About', 'info', false],
      ['legal', 'Legal', 'document', false],
    ])
  })

  it.each([
    ['/', 'Habit Board – Ritmora'],
    ['/analytics', 'Analytics – Ritmora'],
    ['/list', 'Settings – Ritmora'],
    ['/import', 'Import Habits – Ritmora'],
    ['/add', 'Add Habit – Ritmora'],
    ['/edit/some-id', 'Edit Habit – Ritmora'],
    ['/about', 'About – Ritmora'],
    ['/legal', 'Legal – Ritmora'],
  ])('names %s "%s" in the document title', async (path, title) => {
    const { router } = setup(1)
    await router.push(path)
    expect(documentTitle(router.currentRoute.value)).toBe(title)
  })
})

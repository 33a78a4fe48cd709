import { enableAutoUnmount, flushPromises, mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createMemoryHistory } from 'vue-router'
import { useMyHabitStore } from '../core/myHabit'
import App from '../views/App.vue'
import { createAppRouter } from '../views/router'
import { habitRecord } from './viewHarness'

function mountApp(address: string) {
  const pinia = createPinia()
  setActivePinia(pinia)
  useMyHabitStore().habits = [habitRecord()]
  const history = createMemoryHistory()
  history.replace(address)
  const router = createAppRouter(history)
  const wrapper = mount(App, { global: { plugins: [router, pinia] }, attachTo: document.body })
  return { wrapper, router }
}

enableAutoUnmount(afterEach)

afterEach(() => {
  vi.useRealTimers()
  vi.restoreAllMocks()
  document.body.innerHTML = ''
})

describe('App', () => {
  it('lands on the board whatever route the address named, also with habits stored', async () => {
    const { wrapper, router } = mountApp('/analytics')
    await router.isReady()
    await flushPromises()
    expect(router.currentRoute.value.name).toBe('home')
    expect(wrapper.find('main').exists()).toBe(true)
  })
})

describe('App on a change of route', () => {
  it.each([
    ['/about', 'About – Ritmora', 'H1', 'About'],
    ['/legal', 'Legal – Ritmora', 'H1', 'Legal Information'],
    ['/analytics', 'Analytics – Ritmora', 'H1', 'Analytics'],
    // The form puts the focus into its name field itself, and keeps it there.
    ['/add', 'Add Habit – Ritmora', 'INPUT', ''],
  ])('to %s names the view "%s" and focuses its %s', async (path, title, tag, text) => {
    const { router } = mountApp('/')
    await router.isReady()
    await flushPromises()
    await router.push(path)
    await vi.waitFor(() => expect(document.activeElement?.tagName).toBe(tag))
    expect(document.activeElement?.textContent).toBe(text)
    expect(document.title).toBe(title)
  })
})

describe('App headings', () => {
  // The board and Legal head themselves; elsewhere the bar's title heads the main landmark.
  it.each([
    ['/analytics', 'Analytics'],
    ['/list', 'Settings'],
    ['/about', 'About'],
    ['/import', 'Import Habits'],
    ['/add', 'Add Habit'],
    ['/legal', 'Legal Information'],
  ])('give %s one main heading, %s, inside main', async (path, text) => {
    const { router } = mountApp('/')
    await router.isReady()
    await router.push(path)
    await vi.waitFor(() => {
      const headings = Array.from(document.querySelectorAll('h1'))
      expect(headings.map((heading) => [heading.closest('main') !== null, heading.textContent?.trim()])).toEqual([
        [true, text],
      ])
    })
  })
})

describe('a frame mounted after the first navigation', () => {
  it('names the view the router already shows', async () => {
    const pinia = createPinia()
    setActivePinia(pinia)
    const router = createAppRouter(createMemoryHistory())
    await router.push('/about')
    mount(App, { global: { plugins: [router, pinia] }, attachTo: document.body })
    expect(document.title).toBe('About – Ritmora')
  })
})

describe('dayWatch', () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval', 'Date'] })
  })

  it.each([
    ['crossing midnight', new Date(2025, 2, 5, 23, 59, 57), null, 5000, 1],
    ['staying within the day', new Date(2025, 2, 5, 10, 0, 0), null, 60_000, 0],
    ['the clock set back a day', new Date(2025, 2, 5, 10, 0, 0), new Date(2025, 2, 4, 10, 0, 0), 5000, 1],
    ['before the first five seconds pass', new Date(2025, 2, 5, 23, 59, 57), null, 4999, 0],
  ])('reloads on %s', (_case, start, clockChange, elapsed, reloads) => {
    vi.setSystemTime(start)
    const reload = vi.spyOn(window.location, 'reload').mockImplementation(() => undefined)
    mountApp('/')
    if (clockChange) vi.setSystemTime(clockChange)
    vi.advanceTimersByTime(elapsed)
    expect(reload).toHaveBeenCalledTimes(reloads)
  })
})

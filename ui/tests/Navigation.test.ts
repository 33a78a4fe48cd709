import { enableAutoUnmount, flushPromises, mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { createMemoryHistory } from 'vue-router'
import Navigation from '../views/Navigation.vue'
import { createAppRouter } from '../views/router'
import { habitRecord, mountView } from './viewHarness'

type Action = 'button' | 'title' | 'outside' | 'escape' | 'disabled entry' | 'current entry' | 'other entry'

function entryButton(label: string): HTMLButtonElement {
  const button = Array.from(document.querySelectorAll<HTMLButtonElement>('#main-menu button')).find((candidate) =>
    candidate.textContent?.includes(label),
  )
  if (!button) throw new Error(`no menu entry ${label}`)
  return button
}

// A real bubbling click, so the document listener sees it as a user click would be seen.
function click(element: Element): void {
  element.dispatchEvent(new MouseEvent('click', { bubbles: true }))
}

const perform: Record<Action, () => void> = {
  button: () => click(document.querySelector('[aria-controls="main-menu"]')!),
  title: () => click(document.querySelector('.navigation__title')!),
  outside: () => click(document.querySelector('#outside')!),
  escape: () => document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })),
  'disabled entry': () => click(entryButton('Analytics')),
  'current entry': () => click(entryButton('About')),
  'other entry': () => click(entryButton('Legal')),
}

enableAutoUnmount(afterEach)

afterEach(() => {
  document.body.innerHTML = ''
  vi.restoreAllMocks()
})

async function mountNavigation(path = '/about', habits = [] as ReturnType<typeof habitRecord>[]) {
  const outside = document.createElement('p')
  outside.id = 'outside'
  document.body.appendChild(outside)
  return mountView(Navigation, { path, habits })
}

function menuState() {
  const button = document.querySelector('[aria-controls="main-menu"]')!
  const menu = document.querySelector<HTMLElement>('#main-menu')!
  return {
    expanded: button.getAttribute('aria-expanded'),
    label: button.getAttribute('aria-label'),
    shown: menu.style.display !== 'none',
  }
}

describe('Navigation menu', () => {
  it.each<[Action[], boolean, string]>([
    [['button'], true, 'about'],
    [['button', 'button'], false, 'about'],
    [['button', 'title'], true, 'about'],
    [['button', 'outside'], false, 'about'],
    [['button', 'escape'], false, 'about'],
    [['escape'], false, 'about'],
    [['button', 'disabled entry'], true, 'about'],
    [['button', 'current entry'], false, 'about'],
    [['button', 'other entry'], false, 'legal'],
  ])('after %j it is open=%s on route %s', async (actions, open, route) => {
    const { router } = await mountNavigation()
    for (const action of actions) {
      perform[action]()
      await flushPromises()
    }
    expect(menuState()).toEqual({
      expanded: String(open),
      label: open ? 'Close menu' : 'Open menu',
      shown: open,
    })
    // Entering a route loads its view module first, which can take longer than a flush.
    await vi.waitFor(() => expect(router.currentRoute.value.name).toBe(route))
  })

  it('disables the entries that need habits while the collection is empty, and follows it live', async () => {
    const { store } = await mountNavigation('/')
    const disabledLabels = () =>
      Array.from(document.querySelectorAll<HTMLButtonElement>('#main-menu button'))
        .filter((button) => button.disabled)
        .map((button) => button.querySelector('.navigation__label')?.textContent)
    expect(disabledLabels()).toEqual(['Analytics', 'Settings'])
    expect(entryButton('Analytics').textContent).toContain('Add a habit first')
    expect(entryButton('About').textContent).not.toContain('Add a habit first')

    store.addHabit({ name: 'Read', description: '', isImportant: false })
    await flushPromises()
    expect(disabledLabels()).toEqual([])
    expect(document.querySelector('#main-menu')!.textContent).not.toContain('Add a habit first')
  })

  it('marks the current route, which can be disabled at once after the last habit goes', async () => {
    const { store } = await mountNavigation('/list', [habitRecord()])
    const settings = entryButton('Settings')
    expect(settings.getAttribute('aria-current')).toBe('page')
    expect(entryButton('About').hasAttribute('aria-current')).toBe(false)

    store.removeHabit(store.habits[0]!.id)
    await flushPromises()
    expect(settings.getAttribute('aria-current')).toBe('page')
    expect(settings.disabled).toBe(true)
  })

  it('removes its document listeners when unmounted', async () => {
    const added = vi.spyOn(document, 'addEventListener')
    const removed = vi.spyOn(document, 'removeEventListener')
    const { wrapper } = await mountNavigation()
    const ownListeners = added.mock.calls.filter(([type]) => type === 'click' || type === 'keydown')
    expect(ownListeners.length).toBeGreaterThan(0)
    wrapper.unmount()
    for (const [type, listener] of ownListeners) {
      expect(removed).toHaveBeenCalledWith(type, listener)
    }
  })
})

describe('Navigation title', () => {
  it.each([
    ['/', 'Ritmora'],
    ['/analytics', 'Analytics'],
    ['/list', 'Settings'],
    ['/about', 'About'],
    ['/legal', 'Legal'],
    ['/import', 'Import Habits'],
    ['/add', 'Add Habit'],
    ['/edit/some-id', 'Edit Habit'],
  ])('on %s reads %s', async (path, title) => {
    await mountNavigation(path, [habitRecord()])
    expect(document.querySelector('.navigation__title')!.textContent).toBe(title)
  })

  it('reads Ritmora before the first navigation has completed', async () => {
    const pinia = createPinia()
    setActivePinia(pinia)
    const router = createAppRouter(createMemoryHistory())
    const wrapper = mount(Navigation, { global: { plugins: [router, pinia] } })
    expect(wrapper.find('.navigation__title').text()).toBe('Ritmora')
  })
})

describe('Navigation focus', () => {
  const menuButton = () => document.querySelector<HTMLButtonElement>('[aria-controls="main-menu"]')!
  const tab = (shiftKey = false) => {
    const event = new KeyboardEvent('keydown', { key: 'Tab', shiftKey, bubbles: true, cancelable: true })
    document.activeElement!.dispatchEvent(event)
    return event
  }

  async function openWithFocusOn(label: string | null) {
    await mountNavigation('/about')
    perform.button()
    await flushPromises()
    const target = label === null ? menuButton() : entryButton(label)
    target.focus()
  }

  // The enabled entries with an empty collection: Habit Board, About, Legal.
  it.each<[string, string | null, boolean, string | null]>([
    ['Tab from the last entry', 'Legal', false, null],
    ['Shift+Tab from the menu button', null, true, 'Legal'],
  ])('%s wraps around inside the open menu', async (_case, from, shift, to) => {
    await openWithFocusOn(from)
    expect(tab(shift).defaultPrevented).toBe(true)
    expect(document.activeElement).toBe(to === null ? menuButton() : entryButton(to))
  })

  it('lets Tab move on between entries and leaves it alone while the menu is closed', async () => {
    await openWithFocusOn('Habit Board')
    expect(tab().defaultPrevented).toBe(false)
    perform.button()
    await flushPromises()
    expect(tab().defaultPrevented).toBe(false)
  })

  it.each<[string, () => void]>([
    ['Escape', perform.escape],
    ['a second press of the menu button', perform.button],
  ])('gives the focus back to the menu button on %s', async (_case, close) => {
    await openWithFocusOn('About')
    close()
    await flushPromises()
    expect(menuState().shown).toBe(false)
    expect(document.activeElement).toBe(menuButton())
  })

  it('gives the focus back to the menu button when the current entry is chosen', async () => {
    await openWithFocusOn('About')
    perform['current entry']()
    await flushPromises()
    expect(document.activeElement).toBe(menuButton())
  })
})

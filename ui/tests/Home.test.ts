import { enableAutoUnmount, flushPromises } from '@vue/test-utils'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { todayKey } from '../core/dates'
import type { HabitRecord } from '../core/habit'
import Home from '../views/Home.vue'
import { celebrate } from '../views/celebrate'
import { ROWS_PER_FRAME } from '../views/rowsInFrames'
import { habitRecord, mountView } from './viewHarness'

vi.mock('../views/celebrate', () => ({ celebrate: vi.fn() }))

const done = (fields: Partial<HabitRecord>) => habitRecord({ ...fields, log: ['2020-01-01', todayKey()] })

function sectionRows(heading: string): string[] {
  const section = Array.from(document.querySelectorAll('section')).find(
    (candidate) => candidate.querySelector('h2')?.textContent === heading,
  )
  if (!section) return []
  return Array.from(section.querySelectorAll('label')).map((row) =>
    [row.querySelector<HTMLElement>('.habit__badge')?.dataset.number, row.querySelector('.habit__title')?.textContent]
      .filter(Boolean)
      .join(' '),
  )
}

function counter(): string | null {
  return document.querySelector('[aria-live="polite"]')?.textContent ?? null
}

async function tick(title: string): Promise<void> {
  const row = Array.from(document.querySelectorAll('label')).find(
    (candidate) => candidate.querySelector('.habit__title')?.textContent === title,
  )
  const input = row?.querySelector('input')
  if (!input) throw new Error(`no row ${title}`)
  input.click()
  await flushPromises()
}

beforeEach(() => vi.mocked(celebrate).mockClear())
enableAutoUnmount(afterEach)

afterEach(() => {
  document.body.innerHTML = ''
})

describe('Home', () => {
  it('shows the welcome block and no counter while the collection is empty', async () => {
    await mountView(Home)
    expect(document.querySelector('h1')?.textContent).not.toBe('')
    expect(counter()).toBeNull()
    expect(document.body.textContent).toContain('Welcome to Ritmora')
    expect(Array.from(document.querySelectorAll('button')).map((button) => button.textContent?.trim())).toEqual([
      'Import Presets',
      'Add Habit',
    ])
    expect(document.querySelector('section')).toBeNull()
    expect(document.querySelector('[aria-label="More"]')).toBeNull()
  })

  it.each([
    ['Import Presets', [], 'import'],
    ['Add Habit', [], 'add'],
    ['See your progress', [habitRecord()], 'analytics'],
    ['Add or edit habits', [habitRecord()], 'list'],
  ])('"%s" leads to %s', async (label, habits, route) => {
    const { router } = await mountView(Home, { habits })
    const target = Array.from(document.querySelectorAll<HTMLElement>('button, a')).find(
      (candidate) => candidate.textContent?.trim() === label,
    )
    target!.click()
    await vi.waitFor(() => expect(router.currentRoute.value.name).toBe(route))
  })

  it.each<[string, HabitRecord[], string]>([
    ['one open habit', [habitRecord()], '1 habit left today'],
    ['two open habits', [habitRecord(), habitRecord(), done({})], '2 habits left today'],
    ['every habit done', [done({}), done({ isImportant: true })], 'All done for today. Great job!'],
  ])('counter with %s reads the right text', async (_case, habits, text) => {
    await mountView(Home, { habits })
    expect(counter()?.trim()).toBe(text)
    expect(document.querySelector('[aria-live="polite"] svg') !== null).toBe(text !== 'All done for today. Great job!')
  })

  it('numbers the open sections continuously and renumbers after a tick', async () => {
    const habits = [
      habitRecord({ name: 'A', isImportant: true }),
      habitRecord({ name: 'x' }),
      habitRecord({ name: 'B', isImportant: true }),
      habitRecord({ name: 'C', isImportant: true }),
      habitRecord({ name: 'y' }),
    ]
    await mountView(Home, { habits })
    expect(sectionRows('Most important')).toEqual(['1 A', '2 B', '3 C'])
    expect(sectionRows('Less important')).toEqual(['4 x', '5 y'])

    await tick('B')
    expect(sectionRows('Most important')).toEqual(['1 A', '2 C'])
    expect(sectionRows('Less important')).toEqual(['3 x', '4 y'])
    expect(sectionRows('Done today')).toEqual(['B'])
  })

  it('lists done habits in collection order, mixed by importance, and hides empty sections', async () => {
    const habits = [done({ name: 'low first' }), done({ name: 'high', isImportant: true }), done({ name: 'low last' })]
    await mountView(Home, { habits })
    expect(sectionRows('Done today')).toEqual(['low first', 'high', 'low last'])
    expect(sectionRows('Most important')).toEqual([])
    expect(sectionRows('Less important')).toEqual([])
  })

  it('shows a description only on open rows that have one', async () => {
    const habits = [habitRecord({ name: 'plain' }), habitRecord({ name: 'why', description: 'Because.' })]
    await mountView(Home, { habits })
    expect(Array.from(document.querySelectorAll('.habit__description')).map((node) => node.textContent)).toEqual([
      'Because.',
    ])
  })

  it.each([
    ['a habit while others stay open', ['A', 'B'], 'A', false],
    ['the last open habit', ['A'], 'A', true],
  ])('ticking off %s starts a burst from its row', async (_case, names, ticked, lastOpen) => {
    const { store } = await mountView(Home, { habits: names.map((name) => habitRecord({ name })) })
    await tick(ticked)
    expect(store.habits.find((habit) => habit.name === ticked)?.log).toEqual([todayKey()])
    expect(celebrate).toHaveBeenCalledTimes(1)
    const [row, last] = vi.mocked(celebrate).mock.calls[0]!
    expect(row).toBeInstanceOf(HTMLLabelElement)
    expect(last).toBe(lastOpen)
  })

  it('un-ticking puts the habit back at its collection position without a burst', async () => {
    const habits = [habitRecord({ name: 'A' }), done({ name: 'B' }), habitRecord({ name: 'C' })]
    const { store } = await mountView(Home, { habits })
    await tick('B')
    expect(celebrate).not.toHaveBeenCalled()
    expect(sectionRows('Less important')).toEqual(['1 A', '2 B', '3 C'])
    expect(store.habits[1]!.log).toEqual(['2020-01-01'])
  })
})

describe('Home with more rows than a screenful', () => {
  // Twenty done, then four open of each importance: the first frame's rows cross all three
  // sections, and a row ticked off lands past them.
  const manyHabits = () =>
    Array.from({ length: ROWS_PER_FRAME * 2 + 4 }, (_, i) => {
      const name = `H${i + 1}`
      if (i < 20) return done({ name, isImportant: i % 2 === 0 })
      return habitRecord({ name, isImportant: i < 24 })
    })

  let frames: FrameRequestCallback[]
  beforeEach(() => {
    frames = []
    vi.stubGlobal('requestAnimationFrame', (callback: FrameRequestCallback) => frames.push(callback))
  })
  afterEach(() => vi.unstubAllGlobals())

  async function runFrames(): Promise<void> {
    while (frames.length > 0) {
      frames.shift()!(performance.now())
      await flushPromises()
    }
  }

  const allSections = () => ['Most important', 'Less important', 'Done today'].map(sectionRows)
  const doneNames = (habits: HabitRecord[]) => habits.slice(0, 20).map((habit) => habit.name)

  it('renders a screenful in page order first and the rest in the frames after', async () => {
    const habits = manyHabits()
    await mountView(Home, { habits })
    expect(allSections()).toEqual([
      ['1 H21', '2 H22', '3 H23', '4 H24'],
      ['5 H25', '6 H26', '7 H27', '8 H28'],
      ['H1', 'H2', 'H3', 'H4'],
    ])
    expect(counter()?.trim()).toBe('8 habits left today')

    await runFrames()
    expect(sectionRows('Done today')).toEqual(doneNames(habits))
    expect(document.querySelectorAll('[data-habit-id]')).toHaveLength(habits.length)
  })

  it('ticks and un-ticks rows rendered in a later frame', async () => {
    const habits = manyHabits()
    const { store } = await mountView(Home, { habits })
    await runFrames()
    await tick('H19')
    expect(sectionRows('Most important')).toEqual(['1 H19', '2 H21', '3 H22', '4 H23', '5 H24'])
    expect(store.habitById(habits[18]!.id)?.log).toEqual(['2020-01-01'])
    await tick('H19')
    expect(sectionRows('Done today')).toEqual(doneNames(habits))
  })

  it('stages rows that arrive after the board is shown', async () => {
    const { store } = await mountView(Home)
    store.habits = manyHabits()
    await flushPromises()
    expect(document.querySelectorAll('[data-habit-id]')).toHaveLength(ROWS_PER_FRAME)
    await runFrames()
    expect(document.querySelectorAll('[data-habit-id]')).toHaveLength(store.habits.length)
  })

  it('builds every row once focus enters the board, so Tab reaches them all', async () => {
    const habits = manyHabits()
    await mountView(Home, { habits })
    document.querySelector<HTMLInputElement>('[data-habit-id] input')!.focus()
    await flushPromises()
    expect(document.querySelectorAll('[data-habit-id]')).toHaveLength(habits.length)
  })

  it('keeps the focus on a row ticked with the keyboard while it moves past the first screenful', async () => {
    const habits = manyHabits()
    await mountView(Home, { habits })
    const first = document.querySelector<HTMLInputElement>('[data-habit-id] input')!
    first.focus()
    first.click()
    await flushPromises()
    expect(sectionRows('Done today').at(-1)).toBe('H21')
    expect(document.activeElement?.closest<HTMLElement>('[data-habit-id]')?.dataset.habitId).toBe(habits[20]!.id)
  })
})

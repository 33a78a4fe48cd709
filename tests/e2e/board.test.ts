import { isDeepStrictEqual } from 'node:util'
import { describe, expect, it } from 'vitest'
import { waitFor } from './harness/processes'
import { appForFile } from './harness/suite'
import {
  addHabit,
  boardRow,
  boardSections,
  click,
  clickButton,
  counterLine,
  measure,
  menuIsOpen,
  openMenu,
  press,
  texts,
  waitForRoute,
  waitForTexts,
} from './support/ui'

const { app } = appForFile()

async function showBoard(): Promise<void> {
  await openMenu(app)
  await clickButton(app, 'Habit Board')
  await waitForRoute(app, '/')
}

// Answers the sections once they match, or as they are when the wait runs out.
const waitForSections = (expected: unknown) =>
  waitFor('the board to settle', 5000, async () => {
    const sections = await boardSections(app)
    return isDeepStrictEqual(sections, expected) ? sections : undefined
  }).catch(async () => boardSections(app))

describe('the board of a first start', () => {
  it('shows the date, the welcome block and its two ways forward, nothing else', async () => {
    await waitForTexts(app, '.home h1')
    expect(await texts(app, 'h2')).toEqual(['Welcome to Ritmora'])
    expect((await texts(app, '.home p')).join(' ')).toContain(
      "You have no habits yet. Let's create your first habit and start building better routines!",
    )
    expect(await texts(app, '.home button')).toEqual(['Import Presets', 'Add Habit'])
    expect(await counterLine(app)).toBeUndefined()
    expect(await texts(app, '.home nav')).toEqual([])
  })

  it('offers only the menu entries that need no habits', async () => {
    expect(await openMenu(app)).toEqual([
      { label: 'Habit Board', disabled: false, hint: '', current: true },
      { label: 'Analytics', disabled: true, hint: 'Add a habit first', current: false },
      { label: 'Settings', disabled: true, hint: 'Add a habit first', current: false },
      { label: 'About', disabled: false, hint: '', current: false },
      { label: 'Legal', disabled: false, hint: '', current: false },
    ])
    await press(app, 'Escape')
    expect(await menuIsOpen(app)).toBe(false)
  })
})

describe('the main road', () => {
  it('adds habits through the form and numbers them on the board by importance', async () => {
    await addHabit(app, 'Read', 'Ten pages before bed', true)
    expect(await waitForTexts(app, '.list__name-text')).toEqual(['Read'])
    await addHabit(app, 'Stretch', '', false)
    await addHabit(app, 'Plan the day', '', true)

    await showBoard()
    const expected = [
      {
        heading: 'Most important',
        rows: [
          { number: '1', title: 'Read' },
          { number: '2', title: 'Plan the day' },
        ],
      },
      { heading: 'Less important', rows: [{ number: '3', title: 'Stretch' }] },
    ]
    expect(await waitForSections(expected)).toEqual(expected)
    expect(await counterLine(app)).toBe('3 habits left today')
    expect(await texts(app, '.home nav a')).toEqual(['See your progress', 'Add or edit habits'])
  })

  it('moves a ticked habit to "Done today", renumbers the rest and counts down', async () => {
    await click(app, boardRow('Read'))
    expect(await measure(app, 'canvas', ['position', 'z-index', 'pointer-events'])).toMatchObject({
      top: 0,
      left: 0,
      width: 600,
      height: 850,
      style: { position: 'fixed', 'z-index': '100', 'pointer-events': 'none' },
    })
    const expected = [
      { heading: 'Most important', rows: [{ number: '1', title: 'Plan the day' }] },
      { heading: 'Less important', rows: [{ number: '2', title: 'Stretch' }] },
      { heading: 'Done today', rows: [{ number: '', title: 'Read' }] },
    ]
    expect(await waitForSections(expected)).toEqual(expected)
    expect(await counterLine(app)).toBe('2 habits left today')
    // "Undo" is drawn as a cue only: the row's text, and so its box's name, is the title.
    expect(await texts(app, '.home section:last-of-type label')).toEqual(['Read'])
    expect(
      await app.execute<string>(
        'return getComputedStyle(document.querySelector(".home section:last-of-type .habit__undo"), "::before").content',
      ),
    ).toMatch(/^"Undo"/)
  })

  it('says all is done when the last open habit is ticked', async () => {
    await click(app, boardRow('Plan the day'))
    await click(app, boardRow('Stretch'))
    const expected = [
      { heading: 'Done today', rows: ['Read', 'Stretch', 'Plan the day'].map((title) => ({ number: '', title })) },
    ]
    expect(await waitForSections(expected)).toEqual(expected)
    expect(await counterLine(app)).toBe('All done for today. Great job!')
    await waitFor('the bursts to fade', 15_000, async () =>
      (await app.execute<number>('return document.querySelectorAll("canvas").length')) === 0 ? true : undefined,
    )
  })

  it('puts an un-ticked habit back at its place with "Undo"', async () => {
    await click(app, boardRow('Read'))
    const expected = [
      { heading: 'Most important', rows: [{ number: '1', title: 'Read' }] },
      { heading: 'Done today', rows: ['Stretch', 'Plan the day'].map((title) => ({ number: '', title })) },
    ]
    expect(await waitForSections(expected)).toEqual(expected)
    expect(await counterLine(app)).toBe('1 habit left today')
  })

  it('enables every menu entry once a habit exists', async () => {
    const items = await openMenu(app)
    expect(items.map(({ label, disabled, hint }) => ({ label, disabled, hint }))).toEqual(
      ['Habit Board', 'Analytics', 'Settings', 'About', 'Legal'].map((label) => ({ label, disabled: false, hint: '' })),
    )
    await press(app, 'Escape')
  })
})

describe('the board at 600 px wide', () => {
  it.each([
    ['the date', '.home h1', 'font-size', '44px'],
    ['the counter line', '.home [aria-live="polite"]', 'line-height', '28px'],
    ['the header band', '.home header', 'background-color', 'rgb(255, 210, 0)'],
    ['an open row', '.home section:first-of-type label', 'min-height', '84px'],
    ['a done row', '.home section:last-of-type label', 'min-height', '64px'],
    ['a done row', '.home section:last-of-type label', 'background-color', 'rgb(242, 242, 242)'],
    ['a done row', '.home section:last-of-type label', 'color', 'rgb(74, 74, 74)'],
  ])('draws %s with %s %s', async (_what, selector, property, value) => {
    expect((await measure(app, selector, [property])).style[property]).toBe(value)
  })

  it('keeps the top bar 56 px high across the window and rows at least their minimum height', async () => {
    const bar = await measure(app, 'nav > div')
    expect({ top: bar.top, height: bar.height }).toEqual({ top: 0, height: 56 })
    expect((await measure(app, 'nav')).width).toBe(600)
    expect((await measure(app, '.home section:first-of-type label')).height).toBeGreaterThanOrEqual(84)
    expect((await measure(app, '.home section:last-of-type label')).height).toBeGreaterThanOrEqual(64)
    expect((await measure(app, '.home nav a')).height).toBeGreaterThanOrEqual(56)
  })
})

import { describe, expect, it } from 'vitest'
import { waitFor } from './harness/processes'
import { appForFile } from './harness/suite'
import {
  boardRow,
  boardSections,
  click,
  counterLine,
  focused,
  habit,
  press,
  storeWith,
  todayKey,
  waitForRoute,
} from './support/ui'

// More rows than the window shows, so the board builds them over several frames: ten open
// of each importance, then ten done today.
const habits = Array.from({ length: 30 }, (_, i) =>
  habit(`Habit ${String(i + 1).padStart(2, '0')}`, { isImportant: i < 10, log: i < 20 ? [] : [todayKey()] }),
)
const titles = habits.map((habit) => habit.name)

const rowCount = () => app.execute<number>('return document.querySelectorAll(".home [data-habit-id]").length')

const { app } = appForFile({ store: storeWith(habits) }, (started) =>
  waitFor('every row', 10_000, async () =>
    (await started.execute<number>('return document.querySelectorAll(".home [data-habit-id]").length')) ===
    habits.length
      ? true
      : undefined,
  ),
)

describe('a board longer than the window', () => {
  it('shows every row in its section and order, numbered on across the open ones', async () => {
    const sections = await boardSections(app)
    expect(sections.map((section) => [section.heading, section.rows.map((row) => row.title)])).toEqual([
      ['Most important', titles.slice(0, 10)],
      ['Less important', titles.slice(10, 20)],
      ['Done today', titles.slice(20)],
    ])
    expect(sections.slice(0, 2).flatMap((section) => section.rows.map((row) => row.number))).toEqual(
      Array.from({ length: 20 }, (_, i) => String(i + 1)),
    )
  })

  it('takes Tab through every row in page order and on to the links', async () => {
    await app.execute('const heading = document.querySelector(".home h1"); heading.tabIndex = -1; heading.focus()')
    const reached: string[] = []
    for (let step = 0; step <= habits.length; step++) {
      await press(app, 'Tab')
      reached.push((await focused(app)).text)
    }
    expect(reached).toEqual([...titles, 'See your progress'])
  })

  it('ticks off a row far down the board and keeps the focus on it', async () => {
    // Clear of the fixed top bar, which a row scrolled only just into view lies under.
    await app.execute(
      `document.querySelector('[data-habit-id="${habits[19]!.id}"]').scrollIntoView({ block: 'center' })`,
    )
    await click(app, boardRow('Habit 20'))
    await waitFor('the tick', 5000, async () =>
      (await counterLine(app)) === '19 habits left today' ? true : undefined,
    )
    const done = (await boardSections(app)).find((section) => section.heading === 'Done today')
    expect(done?.rows.map((row) => row.title)).toEqual(['Habit 20', ...titles.slice(20)])

    await app.execute(`document.querySelector('[data-habit-id="${habits[19]!.id}"] input').focus()`)
    await press(app, ' ')
    await waitFor('the undo', 5000, async () =>
      (await counterLine(app)) === '20 habits left today' ? true : undefined,
    )
    expect(await focused(app)).toMatchObject({ tag: 'input', text: 'Habit 20' })
    expect(await rowCount()).toBe(habits.length)
  })

  it('comes back to the place it was scrolled to after a step back', async () => {
    const bottom = await app.execute<number>('window.scrollTo(0, document.body.scrollHeight); return window.scrollY')
    expect(bottom).toBeGreaterThan(0)
    await click(app, '//a[normalize-space(.)="Add or edit habits"]')
    await waitForRoute(app, '/list')
    await app.execute('history.back()')
    await waitForRoute(app, '/')
    const place = await waitFor('the scroll', 5000, async () => {
      const now = await app.execute<number>('return window.scrollY')
      return now === bottom ? now : undefined
    }).catch(() => app.execute<number>('return window.scrollY'))
    expect(place).toBe(bottom)
  })
})

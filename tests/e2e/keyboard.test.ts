import { describe, expect, it } from 'vitest'
import { waitFor, within } from './harness/processes'
import { appForFile } from './harness/suite'
import {
  boardSections,
  focused,
  goTo,
  habit,
  menuIsOpen,
  press,
  routePath,
  storeWith,
  tabTo,
  texts,
  waitForBoardRows,
  waitForRoute,
} from './support/ui'

const Shift = '\uE008'

const { app } = appForFile(
  { store: storeWith([habit('Read', { isImportant: true }), habit('Stretch')]) },
  waitForBoardRows,
)

describe('with the keyboard alone', () => {
  it('opens the menu with Enter, closes it with Escape and follows an entry', async () => {
    await tabTo(app, '')
    expect(await app.execute('return document.activeElement.ariaLabel')).toBe('Open menu')
    // An ink ring would not show on the ink bar.
    expect(await app.execute('return getComputedStyle(document.activeElement).outlineColor')).toBe('rgb(255, 255, 255)')
    await press(app, 'Enter')
    expect(await menuIsOpen(app)).toBe(true)
    await press(app, 'Escape')
    expect(await menuIsOpen(app)).toBe(false)
    await press(app, 'Enter')
    await tabTo(app, 'About')
    await press(app, 'Enter')
    await waitForRoute(app, '/about')
    expect(await menuIsOpen(app)).toBe(false)
    await goTo(app, '/')
  })

  it('ticks a habit with Tab and Space', async () => {
    await tabTo(app, /Stretch/)
    expect(await focused(app)).toMatchObject({ tag: 'input', type: 'checkbox' })
    await press(app, ' ')
    const sections = await waitFor('the tick', 5000, async () => {
      const now = await boardSections(app)
      return now.some((section) => section.heading === 'Done today') ? now : undefined
    })
    expect(sections.map((section) => [section.heading, section.rows.map((row) => row.title)])).toEqual([
      ['Most important', ['Read']],
      ['Done today', ['Stretch']],
    ])
    // Focus moves along with the row, so a second Space takes the tick back.
    expect(await focused(app)).toMatchObject({ tag: 'input', text: 'Stretch' })
    await press(app, ' ')
    await waitFor('the undo', 5000, async () =>
      (await boardSections(app)).some((section) => section.heading === 'Done today') ? undefined : true,
    )
    expect(await focused(app)).toMatchObject({ tag: 'input', text: 'Stretch' })
  })

  it('fills the form, flips the importance with Space and submits it with Enter', async () => {
    await goTo(app, '/add')
    expect(await focused(app)).toMatchObject({ tag: 'input', type: 'text' })
    await press(app, 'Meditate')
    await press(app, 'Tab', 'Ten quiet minutes')
    await press(app, 'Tab', ' ')
    expect(await texts(app, 'form :has(> label > [role="switch"])')).toEqual(['High'])
    await tabTo(app, 'Add habit')
    await press(app, 'Enter')
    await waitForRoute(app, '/list')
    expect(await texts(app, '.list__name-text')).toEqual(['Read', 'Stretch', 'Meditate'])
  })

  it('keeps focus inside the delete dialog, cancels it with Escape and returns focus', async () => {
    await tabTo(app, 'Delete')
    await press(app, 'Enter')
    await waitFor('the dialog', 5000, async () =>
      (await texts(app, '[role="alertdialog"]')).length > 0 ? true : undefined,
    )
    const visited: { text: string; inDialog: boolean }[] = []
    for (let step = 0; step < 4; step++) {
      const { text, inDialog } = await focused(app)
      visited.push({ text, inDialog })
      await press(app, 'Tab')
    }
    // Focus starts on Cancel, so an Enter pressed at once deletes nothing.
    expect(visited).toEqual([
      { text: 'Cancel', inDialog: true },
      { text: 'Delete', inDialog: true },
      { text: 'Cancel', inDialog: true },
      { text: 'Delete', inDialog: true },
    ])
    await app.browser.keys([Shift, 'Tab'])
    expect(await focused(app)).toMatchObject({ text: 'Delete', inDialog: true })
    await press(app, 'Escape')
    expect(await texts(app, '[role="alertdialog"]')).toEqual([])
    expect(await focused(app)).toMatchObject({ text: 'Delete', inDialog: false })
    expect(await routePath(app)).toBe('/list')
    expect(await texts(app, '.list__name-text')).toEqual(['Read', 'Stretch', 'Meditate'])
  })

  it('deletes through the dialog and leaves focus on the next row', async () => {
    await press(app, 'Enter', 'Tab', 'Enter')
    await waitFor('the deletion', 5000, async () =>
      (await texts(app, '.list__name-text')).length === 2 ? true : undefined,
    )
    expect(await texts(app, '.list__name-text')).toEqual(['Stretch', 'Meditate'])
    expect(await focused(app)).toMatchObject({ text: 'Delete', inDialog: false })
    expect(await app.execute('return document.activeElement.closest("li").querySelector("p").textContent.trim()')).toBe(
      'Stretch',
    )
  })
})

describe('in a window too low for the board', () => {
  it('scrolls each row that takes the focus into view whole, clear of the bar', async () => {
    await within(10_000, 'resize', app.browser.setWindowSize(600, 300))
    await goTo(app, '/')
    await waitForBoardRows(app)
    await app.execute('window.scrollTo(0, 0)')
    const seen: { title: string; top: number; bottom: number; height: number }[] = []
    for (const title of [/^Meditate/, /^Stretch/]) {
      await tabTo(app, title)
      seen.push(
        await app.execute(`
          const row = document.activeElement.closest('.habit')
          const { top, bottom } = row.getBoundingClientRect()
          return { title: row.textContent.trim(), top, bottom, height: innerHeight }`),
      )
    }
    const bar = await app.execute<number>('return document.querySelector("nav").getBoundingClientRect().bottom')
    expect(seen.filter((row) => row.top < bar || row.bottom > row.height)).toEqual([])
    await within(10_000, 'resize', app.browser.setWindowSize(600, 850))
  })
})

import { describe, expect, it } from 'vitest'
import { walk, type AccessibleEvent, type AccessibleNode } from './harness/accessibility'
import { waitFor } from './harness/processes'
import { appForFile } from './harness/suite'
import {
  boardRow,
  buttonLabelled,
  click,
  dateKey,
  goTo,
  habit,
  press,
  storeWith,
  todayKey,
  waitForBoardRows,
} from './support/ui'

const twoMonthsAgo = dateKey(new Date(new Date().getFullYear(), new Date().getMonth() - 2, 1))

// What a screen reader reads over AT-SPI, with the bridge on as on a desktop with one running.
const { app } = appForFile(
  {
    accessibility: true,
    store: storeWith([
      habit('Read', { isImportant: true, description: 'Ten pages' }),
      habit('Stretch'),
      habit('Walk', { log: [twoMonthsAgo, todayKey()] }),
      habit('  '),
    ]),
  },
  waitForBoardRows,
)

function reader() {
  if (!app.accessibility) throw new Error('the app runs without its accessibility tree')
  return app.accessibility
}

interface Outline {
  landmarks: string[]
  headings: [number, string][]
}

// Landmarks by their ARIA role and name, headings by level and name, in reading order.
function outline(tree: AccessibleNode): Outline {
  const nodes = [...walk(tree)]
  return {
    landmarks: nodes
      .filter((node) => node.role === 'landmark')
      .map((node) => [node.attributes?.['xml-roles'], node.name].filter(Boolean).join(' ')),
    headings: nodes
      .filter((node) => node.role === 'heading')
      .map((node) => [Number(node.attributes?.level), node.name] as [number, string]),
  }
}

/** The tree once its one main heading reads `h1`: a new view reaches AT-SPI a moment later. */
async function treeWithHeading(h1: string): Promise<AccessibleNode> {
  return waitFor(`a tree headed ${h1}`, 10_000, async () => {
    const tree = await reader().tree()
    return outline(tree).headings.some(([level, name]) => level === 1 && name === h1) ? tree : undefined
  })
}

const focusedObject = async () => {
  const node = await reader().focused()
  return node && { role: node.role, name: node.name }
}

async function waitForFocus(expected: { role: string; name: string }) {
  return waitFor(`focus on ${expected.role} ${expected.name}`, 10_000, async () => {
    const now = await focusedObject()
    return now?.role === expected.role && now.name === expected.name ? now : undefined
  }).catch(focusedObject)
}

const boardHeading = () => app.execute<string>('return document.querySelector(".home h1").textContent')

/** Waits for an object added to a live region of the given politeness, as a screen reader hears it. */
async function announcement(live: string, text: string): Promise<AccessibleEvent> {
  const seen: AccessibleEvent[] = []
  return waitFor(`"${text}" in a ${live} live region`, 10_000, async () => {
    seen.push(...(await reader().events()))
    return seen.find(
      (event) =>
        event.type === 'object:children-changed:add' &&
        event.source.attributes?.['container-live'] === live &&
        typeof event.data === 'object' &&
        event.data.text === text,
    )
  })
}

describe('the accessibility tree', () => {
  it.each([
    ['/analytics', 'Analytics', ['navigation', 'main']],
    ['/list', 'Settings', ['navigation', 'main']],
    ['/about', 'About', ['navigation', 'main']],
    ['/legal', 'Legal Information', ['navigation', 'main']],
    ['/import', 'Import Habits', ['navigation', 'main']],
    ['/add', 'Add Habit', ['navigation', 'main']],
    ['/', null, ['navigation', 'main', 'navigation More']],
  ])('gives %s one main heading, %s, headings in order and its landmarks', async (path, h1, landmarks) => {
    await goTo(app, path)
    const tree = await treeWithHeading(h1 ?? (await boardHeading()))
    const { headings, landmarks: found } = outline(tree)
    expect(found).toEqual(landmarks)
    expect(headings.filter(([level]) => level === 1)).toHaveLength(1)
    // Inside the main landmark: one in the navigation landmark leaves the content unheaded.
    const main = [...walk(tree)].find((node) => node.attributes?.['xml-roles'] === 'main')!
    expect(outline(main).headings.filter(([level]) => level === 1)).toHaveLength(1)
    expect(headings[0]?.[0]).toBe(1)
    // No level skipped on the way down.
    headings.forEach(([level], index) => {
      if (index > 0) expect(level).toBeLessThanOrEqual(headings[index - 1]![0] + 1)
    })
  })

  it('names each list button after its habit and reads the star as text', async () => {
    await goTo(app, '/list')
    const nodes = [...walk(await treeWithHeading('Settings'))]
    expect(nodes.filter((node) => node.role === 'push button').map((node) => node.name)).toEqual([
      'Open menu',
      'Edit Read',
      'Delete Read',
      'Edit Stretch',
      'Delete Stretch',
      'Edit Walk',
      'Delete Walk',
      'Edit Untitled habit',
      'Delete Untitled habit',
      'Add Habit',
      'Import Presets',
    ])
    const paragraphs = nodes.filter((node) => node.role === 'paragraph').map((node) => node.text?.replace(/\s+/g, ' '))
    expect(paragraphs).toContain('Most important: Read')
  })

  it('tells of the new count when a habit is ticked off', async () => {
    await goTo(app, '/')
    await waitForBoardRows(app)
    await reader().events()
    await click(app, boardRow('Stretch'))
    const announced = await announcement('polite', '2 habits left today')
    expect(announced).toMatchObject({ source: { role: 'status bar' }, data: { role: 'paragraph' } })
    // Undone again, for the tests after this one.
    await click(app, boardRow('Stretch'))
  })

  it('tells which month the table now shows', async () => {
    await goTo(app, '/analytics')
    await treeWithHeading('Analytics')
    await reader().events()
    await click(app, '[aria-label="Previous month"]')
    const shown = await app.execute<string>('return document.querySelector(".analytics__heading").textContent')
    await announcement('polite', `Showing ${shown}.`)
  })
})

describe('the tick boxes of the board', () => {
  // Each box by its title alone: no description, badge number or "Undo" in its name, and the
  // row around it reads no more than the person sees as words.
  it.each([
    ['with a description', 'Read', { description: 'Ten pages', checked: false, row: 'Read Ten pages' }],
    ['without one', 'Stretch', { description: undefined, checked: false, row: 'Stretch' }],
    ['done today', 'Walk', { description: undefined, checked: true, row: 'Walk' }],
    ['with a blank name', 'Untitled habit', { description: undefined, checked: false, row: 'Untitled habit' }],
  ])('names the box of a habit %s "%s"', async (_case, name, expected) => {
    await goTo(app, '/')
    const rows = [...walk(await treeWithHeading(await boardHeading()))].filter((node) => node.role === 'list item')
    const row = rows.find((item) => [...walk(item)].some((node) => node.role === 'check box' && node.name === name))
    expect(row, `a row whose box is named ${name}`).toBeDefined()
    const box = [...walk(row!)].find((node) => node.role === 'check box')!
    expect({
      description: box.description,
      checked: box.states?.includes('checked') ?? false,
      row: row!.text?.replace(/\s+/g, ' '),
    }).toEqual(expected)
  })
})

describe('a refused form', () => {
  const nameField = async () =>
    [...walk(await reader().tree())].find((node) => node.role === 'entry' && node.name === 'Habit Name')

  it('says why at once, and marks the name field invalid only from then on', async () => {
    await goTo(app, '/add')
    await waitForFocus({ role: 'entry', name: 'Habit Name' })
    expect((await nameField())?.states).not.toContain('invalid-entry')
    await reader().events()
    await press(app, 'Enter')
    await announcement('assertive', 'Enter a name for the habit.')
    const field = await waitFor('the refused field', 10_000, async () => {
      const entry = await nameField()
      return entry?.states?.includes('invalid-entry') ? entry : undefined
    })
    expect(field).toMatchObject({ description: 'Enter a name for the habit.' })
  })
})

describe('the focus a screen reader follows', () => {
  it.each([
    ['/about', { role: 'heading', name: 'About' }],
    ['/legal', { role: 'heading', name: 'Legal Information' }],
    ['/add', { role: 'entry', name: 'Habit Name' }],
  ])('lands after a move to %s on %o', async (path, expected) => {
    await goTo(app, '/')
    await waitForBoardRows(app)
    await goTo(app, path)
    expect(await waitForFocus(expected)).toEqual(expected)
  })

  it('returns to the menu button when Escape closes the menu', async () => {
    await goTo(app, '/about')
    await click(app, '[aria-controls="main-menu"]')
    await press(app, 'Tab', 'Tab')
    await press(app, 'Escape')
    expect(await waitForFocus({ role: 'push button', name: 'Open menu' })).toEqual({
      role: 'push button',
      name: 'Open menu',
    })
  })

  it('returns to the button that opened the delete dialog when it closes', async () => {
    await goTo(app, '/list')
    await click(app, `(//li[contains(@class,"list__row")])[2]${buttonLabelled('Delete')}`)
    expect(await waitForFocus({ role: 'push button', name: 'Cancel' })).toEqual({ role: 'push button', name: 'Cancel' })
    // Read out on arrival with what it asks and what deleting costs.
    expect([...walk(await reader().tree())].find((node) => node.role === 'alert')).toMatchObject({
      name: 'Delete Habit?',
      description:
        'Are you sure you want to delete "Stretch"? This action cannot be undone. All progress data will be permanently lost.',
    })
    await press(app, 'Escape')
    expect(await waitForFocus({ role: 'push button', name: 'Delete Stretch' })).toEqual({
      role: 'push button',
      name: 'Delete Stretch',
    })
  })
})

describe('the zoom keys', () => {
  const viewport = () => app.execute<number>('return window.innerWidth')
  const sidewaysOverflow = () =>
    app.execute<number>('return document.documentElement.scrollWidth - document.documentElement.clientWidth')

  it('enlarge the page to 200 % with every view reflowed, and Ctrl+0 brings it back', async () => {
    await goTo(app, '/')
    // 110, 125, 150, 175 and 200 %: the window's 600 px hold 300 px of page.
    for (const keys of ['ctrl+plus', 'ctrl+equal', 'ctrl+plus', 'ctrl+plus', 'ctrl+plus']) await app.pressInWindow(keys)
    await waitFor('the page at 200 %', 10_000, async () => ((await viewport()) === 300 ? true : undefined))
    const overflow: [string, number][] = []
    for (const path of ['/', '/analytics', '/list', '/import', '/about', '/legal', '/add']) {
      await goTo(app, path)
      overflow.push([path, await sidewaysOverflow()])
    }
    expect(overflow.filter(([, pixels]) => pixels > 0)).toEqual([])

    await app.pressInWindow('ctrl+minus')
    await waitFor('the page at 175 %', 10_000, async () => ((await viewport()) === 342 ? true : undefined))
    await app.pressInWindow('ctrl+0')
    await waitFor('the page at 100 %', 10_000, async () => ((await viewport()) === 600 ? true : undefined))
  })
})

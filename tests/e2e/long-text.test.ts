import { describe, expect, it } from 'vitest'
import type { AppSession } from './harness/app'
import { waitFor, within } from './harness/processes'
import { appForFile } from './harness/suite'
import { buttonLabelled, click, goTo, habit, storeWith, todayKey, waitForBoardRows } from './support/ui'

// What people really type: a word longer than any row, a name pasted by mistake, a
// right-to-left name and a description of several lines.
const longWord = 'Morgenspaziergangsgewohnheitsverfolgungsaufzeichnungsbuchheft'.slice(0, 60)
const hugeName = 'Lesen'.repeat(2000)
const rtlName = 'קריאה יומית של עשרה עמודים'
const multiLine = 'First line of why.\nSecond line, a little longer than the first.\nThird.'

const habits = [
  habit(longWord, { isImportant: true, description: multiLine }),
  habit(hugeName, { description: longWord }),
  habit(rtlName, { isImportant: true, description: 'למה זה חשוב לי' }),
  habit(`Done ${longWord}`, { log: [todayKey()] }),
]
const { app } = appForFile({ store: storeWith(habits) }, waitForBoardRows)

async function resize(app: AppSession, width: number, height = 850): Promise<void> {
  await within(10_000, 'resize', app.browser.setWindowSize(width, height))
  await waitFor(`a ${width} x ${height} page`, 10_000, async () => {
    const [w, h] = await app.execute<[number, number]>('return [window.innerWidth, window.innerHeight]')
    return w === width && h === height ? true : undefined
  })
}

/** How far the page reaches past the window's right edge; 0 when nothing scrolls sideways. */
const sidewaysOverflow = (app: AppSession) =>
  app.execute<number>('return document.documentElement.scrollWidth - document.documentElement.clientWidth')

interface Overlap {
  what: string
  title: string
  overlaps: boolean
  inWindow: boolean
  spills: boolean
}

// Each row's tick box or "Undo" against its title: never under it, never off the window.
const rowCues = (app: AppSession) =>
  app.execute<Overlap[]>(`
    return [...document.querySelectorAll('.habit')].map((row) => {
      const cue = row.querySelector('.habit__box, .habit__undo')
      const title = row.querySelector('.habit__title')
      const a = cue.getBoundingClientRect()
      const b = title.getBoundingClientRect()
      return {
        what: cue.className.includes('undo') ? 'Undo' : 'tick box',
        title: title.textContent.slice(0, 20),
        overlaps: a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom,
        inWindow: a.left >= 0 && a.right <= window.innerWidth,
        // Text running out of its own box would be drawn over the cue even when the boxes part.
        spills: title.scrollWidth > title.clientWidth,
      }
    })`)

const views = ['/', '/analytics', '/list', '/import', '/about', '/legal', '/add', `/edit/${habits[1]!.id}`]

describe.each([320, 600, 1600])('at %i px wide', (width) => {
  it.each(views)('%s never scrolls sideways', async (path) => {
    await resize(app, width)
    await goTo(app, path)
    await waitFor('the view', 10_000, async () =>
      (await app.execute<number>('return document.querySelectorAll("main > :not(h1)").length')) > 0 ? true : undefined,
    )
    expect(await sidewaysOverflow(app)).toBe(0)
  })

  it('keeps every tick box and "Undo" clear of the titles', async () => {
    await resize(app, width)
    await goTo(app, '/')
    await waitForBoardRows(app)
    const cues = await rowCues(app)
    expect(cues.map((cue) => cue.what)).toEqual(['tick box', 'tick box', 'tick box', 'Undo'])
    expect(cues.filter((cue) => cue.overlaps || !cue.inWindow || cue.spills)).toEqual([])
  })

  it('lets the delete dialog of the longest name scroll from its heading to its buttons', async () => {
    await resize(app, width)
    await goTo(app, '/list')
    await click(app, `(//li[contains(@class,"list__row")])[2]${buttonLabelled('Delete')}`)
    const reach = await app.execute<{ headingTop: number; buttonsBottom: number; height: number }>(`
      const backdrop = document.querySelector('.dialog-backdrop')
      backdrop.scrollTop = 0
      const headingTop = backdrop.querySelector('h2').getBoundingClientRect().top
      backdrop.scrollTop = backdrop.scrollHeight
      const buttons = [...backdrop.querySelectorAll('button')]
      return { headingTop, buttonsBottom: buttons[buttons.length - 1].getBoundingClientRect().bottom, height: innerHeight }`)
    expect(reach.headingTop).toBeGreaterThanOrEqual(0)
    expect(reach.buttonsBottom).toBeLessThanOrEqual(reach.height)
    expect(await sidewaysOverflow(app)).toBe(0)
    await click(app, buttonLabelled('Cancel'))
  })
})

describe('in a window 420 px high', () => {
  it.each([320, 600, 1600])('shows the whole import dialog box at %i px wide, from its top down', async (width) => {
    await resize(app, width, 420)
    await goTo(app, '/import')
    await click(app, buttonLabelled('Import 4 Habits'))
    const top = await app.execute<number>(
      'return document.querySelector(".dialog-backdrop").scrollTop = 0, document.querySelector(".dialog").getBoundingClientRect().top',
    )
    expect(top).toBeGreaterThanOrEqual(0)
    await click(app, buttonLabelled('Cancel'))
  })
})

import type { AppSession } from '../harness/app'
import { waitFor } from '../harness/processes'
import { boardRow, buttonLabelled, click, clickButton, goTo, waitForRoute, waitForTexts } from './ui'

export interface Stop {
  /** Also the screenshot's file name. */
  name: string
  reach(app: AppSession): Promise<void>
  /** Worth a screenshot for the notes. */
  shot: boolean
}

// The burst covers the board until its last piece has faded; its frames come slowly on a busy machine.
const burstOver = (app: AppSession) =>
  waitFor('the burst to end', 30_000, async () =>
    (await app.execute<number>('return document.querySelectorAll("canvas").length')) === 0 ? true : undefined,
  )

/** Every view in the states worth checking, in an order one session can walk from a first start. */
export const tour: Stop[] = [
  { name: 'board-empty', shot: true, reach: async (app) => void (await waitForTexts(app, '.home h1')) },
  {
    name: 'board',
    shot: true,
    reach: async (app) => {
      await clickButton(app, 'Import Presets')
      await clickButton(app, 'Import 7 Habits')
      await waitForRoute(app, '/')
      // Two left open, so both kinds of row fit in one window.
      for (const title of [
        'Begin with the End in Mind',
        'Put First Things First',
        'Think Win-Win',
        'Synergize',
        'Sharpen the Saw',
      ]) {
        await click(app, boardRow(title))
      }
      await burstOver(app)
      // Off the rows, so none shows its hover colour.
      await app.browser.action('pointer').move({ x: 300, y: 100 }).perform()
    },
  },
  { name: 'form', shot: true, reach: (app) => goTo(app, '/add') },
  { name: 'list', shot: false, reach: (app) => goTo(app, '/list') },
  {
    name: 'edit',
    shot: false,
    reach: async (app) => {
      await click(app, `(//li[contains(@class,"list__row")])[1]${buttonLabelled('Edit')}`)
      await waitForTexts(app, 'form')
    },
  },
  {
    name: 'list-dialog',
    shot: true,
    reach: async (app) => {
      await goTo(app, '/list')
      await click(app, `(//li[contains(@class,"list__row")])[1]${buttonLabelled('Delete')}`)
    },
  },
  { name: 'analytics', shot: true, reach: (app) => goTo(app, '/analytics') },
  { name: 'import', shot: false, reach: (app) => goTo(app, '/import') },
  { name: 'import-dialog', shot: true, reach: (app) => clickButton(app, 'Import 4 Habits') },
  { name: 'about', shot: true, reach: (app) => goTo(app, '/about') },
  { name: 'legal', shot: true, reach: (app) => goTo(app, '/legal') },
]

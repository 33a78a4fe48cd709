import { describe, expect, it } from 'vitest'
import { waitFor } from './harness/processes'
import { appForFile } from './harness/suite'
import {
  click,
  clickButton,
  dateKey,
  daysInThisMonth,
  habit,
  openMenu,
  storeWith,
  texts,
  todayKey,
  waitForBoardRows,
  waitForRoute,
} from './support/ui'

const now = new Date()
const twoMonthsBack = new Date(now.getFullYear(), now.getMonth() - 2, 1)
const daysTwoMonthsBack = new Date(now.getFullYear(), now.getMonth() - 1, 0).getDate()

const { app } = appForFile(
  {
    store: storeWith([
      habit('Walk', { log: [todayKey(), todayKey()] }),
      habit('Journal', { isImportant: true }),
      habit('Swim', { log: [dateKey(twoMonthsBack)] }),
    ]),
  },
  waitForBoardRows,
)

const tableRows = () => texts(app, 'tbody tr td')
const monthButtons = () =>
  app.execute<{ label: string; disabled: boolean }[]>(
    'return [...document.querySelectorAll(".analytics button[aria-label]")].map((b) => ({ label: b.ariaLabel, disabled: b.disabled }))',
  )

describe('Analytics', () => {
  it('counts a habit ticked today as one day of this month, in collection order', async () => {
    await openMenu(app)
    await clickButton(app, 'Analytics')
    await waitForRoute(app, '/analytics')
    const days = daysInThisMonth()
    const share = `${Math.round(100 / days)}%`
    expect(
      await waitFor('the table', 5000, async () => ((await tableRows()).length > 0 ? tableRows() : undefined)),
    ).toEqual(['Walk', `1/${days}`, share, 'Journal', `0/${days}`, '0%', 'Swim', `0/${days}`, '0%'])
    expect(await texts(app, 'thead th')).toEqual(['Habit', 'Done', '%'])
  })

  it('steps back to the earliest month with a log entry and no further', async () => {
    expect(await monthButtons()).toEqual([
      { label: 'Previous month', disabled: false },
      { label: 'Next month', disabled: true },
    ])
    await click(app, '[aria-label="Previous month"]')
    await click(app, '[aria-label="Previous month"]')
    expect(await monthButtons()).toEqual([
      { label: 'Previous month', disabled: true },
      { label: 'Next month', disabled: false },
    ])
    const swim = (await tableRows()).slice(6)
    expect(swim).toEqual(['Swim', `1/${daysTwoMonthsBack}`, `${Math.round(100 / daysTwoMonthsBack)}%`])
  })

  it('goes back to the board', async () => {
    await clickButton(app, 'Back to Habit Board')
    await waitForRoute(app, '/')
  })
})

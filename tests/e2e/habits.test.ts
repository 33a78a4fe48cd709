import { describe, expect, it } from 'vitest'
import { waitFor } from './harness/processes'
import { appForFile } from './harness/suite'
import {
  buttonLabelled,
  click,
  clickButton,
  goTo,
  habit,
  measure,
  press,
  routePath,
  savedStore,
  storeWith,
  texts,
  waitForBoardRows,
  waitForRoute,
  waitForTexts,
} from './support/ui'

const stored = [
  habit('Read', { description: 'Ten pages before bed', isImportant: true }),
  habit('Stretch'),
  habit('Read', { description: 'The same name, another habit' }),
]

const { app } = appForFile({ store: storeWith(stored) }, waitForBoardRows)

const listNames = () => texts(app, '.list__name-text')
const storedHabits = async () => ((await savedStore(app)) as { habits: { id: string; name: string }[] }).habits
const rowButton = (row: number, label: string) => `(//li[contains(@class,"list__row")])[${row}]${buttonLabelled(label)}`

describe('the habit list', () => {
  it('shows every habit with its star, description and two buttons', async () => {
    await goTo(app, '/list')
    expect(await waitForTexts(app, '.list li')).toEqual([
      'Most important: Read Ten pages before bed Edit Delete',
      'Stretch Edit Delete',
      'Read The same name, another habit Edit Delete',
    ])
    expect(
      await app.execute(
        'return [...document.querySelectorAll(".list li")].map((row) => !!row.querySelector("[title=\'Most important\']"))',
      ),
    ).toEqual([true, false, false])
  })

  it('asks before deleting and sits its dialog on the bottom edge', async () => {
    await click(app, rowButton(3, 'Delete'))
    expect(await texts(app, '[role="alertdialog"] h2, [role="alertdialog"] p')).toEqual([
      'Delete Habit?',
      'Are you sure you want to delete "Read"?',
      'This action cannot be undone. All progress data will be permanently lost.',
    ])
    const box = await measure(app, '[role="alertdialog"]', ['border-top-color'])
    expect({ bottom: box.bottom, width: box.width, colour: box.style['border-top-color'] }).toEqual({
      bottom: 850,
      width: 448,
      colour: 'rgb(196, 22, 28)',
    })
  })

  it('keeps every habit when the dialog is cancelled with Escape', async () => {
    await press(app, 'Escape')
    await waitFor('the dialog to close', 5000, async () =>
      (await texts(app, '[role="alertdialog"]')).length === 0 ? true : undefined,
    )
    expect(await listNames()).toEqual(['Read', 'Stretch', 'Read'])
  })

  it('deletes exactly the habit asked about, though another shares its name', async () => {
    await click(app, rowButton(3, 'Delete'))
    await click(app, `//*[@role="alertdialog"]${buttonLabelled('Delete')}`)
    expect(await listNames()).toEqual(['Read', 'Stretch'])
    expect((await storedHabits()).map((record) => record.id)).toEqual([stored[0]!.id, stored[1]!.id])
  })
})

describe('the habit form', () => {
  it('is 56 px high for the name and at least 128 px for the reason', async () => {
    await goTo(app, '/add')
    expect((await measure(app, 'input[type="text"]')).height).toBe(56)
    expect((await measure(app, 'textarea')).height).toBeGreaterThanOrEqual(128)
  })

  it('refuses an empty name and stays open', async () => {
    await clickButton(app, 'Add habit')
    expect(await routePath(app)).toBe('/add')
    expect(await app.execute('return document.querySelector("input[type=text]").validity.valueMissing')).toBe(true)
  })

  it('shows the importance it will save, Low at first', async () => {
    expect(await texts(app, 'form :has(> label > [role="switch"])')).toEqual(['Low'])
    await click(app, '//label[.//input[@role="switch"]]')
    expect(await texts(app, 'form :has(> label > [role="switch"])')).toEqual(['High'])
    await click(app, '//label[.//input[@role="switch"]]')
    expect(await texts(app, 'form :has(> label > [role="switch"])')).toEqual(['Low'])
  })

  it('writes an edit straight into the store, and Cancel keeps it', async () => {
    await goTo(app, '/list')
    await click(app, rowButton(2, 'Edit'))
    await waitForRoute(app, `/edit/${stored[1]!.id}`)
    expect(await texts(app, '.navigation__title')).toEqual(['Edit Habit'])
    await (await app.browser.$('input[type="text"]')).addValue(' more')
    expect((await storedHabits()).map((record) => record.name)).toEqual(['Read', 'Stretch more'])
    await clickButton(app, 'Cancel')
    await waitForRoute(app, '/list')
    expect(await listNames()).toEqual(['Read', 'Stretch more'])
  })

  it('sends an edit address that names no habit to the list', async () => {
    await goTo(app, '/')
    await app.execute('location.hash = "#/edit/no-such-habit"')
    await waitForRoute(app, '/list')
    expect(await listNames()).toEqual(['Read', 'Stretch more'])
  })
})

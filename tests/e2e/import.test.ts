import { describe, expect, it } from 'vitest'
import { waitFor } from './harness/processes'
import { appForFile } from './harness/suite'
import {
  boardSections,
  clickButton,
  goTo,
  measure,
  press,
  recordedHostCalls,
  recordHostCalls,
  savedStore,
  texts,
  waitForRoute,
  waitForTexts,
} from './support/ui'

const { app } = appForFile({}, (app) => waitForTexts(app, '.home h1'))

const sevenHabits = [
  'Be Proactive',
  'Begin with the End in Mind',
  'Put First Things First',
  'Think Win-Win',
  'Seek First to Understand, Then to Be Understood',
  'Synergize',
  'Sharpen the Saw',
]
const atomicHabits = ['Make it obvious', 'Make it attractive', 'Make it easy', 'Make it satisfying']

const storedNames = async () =>
  ((await savedStore(app)) as { habits: { name: string }[] }).habits.map((habit) => habit.name)

const dialogTexts = () => texts(app, '[aria-modal="true"] h2, [aria-modal="true"] p')

async function openImport(): Promise<void> {
  await goTo(app, '/import')
  await waitForTexts(app, '.import h2')
}

describe('importing into an empty collection', () => {
  it('adds the seven habits at once and lands on the board numbered 1 to 7', async () => {
    await clickButton(app, 'Import Presets')
    await waitForRoute(app, '/import')
    await clickButton(app, 'Import 7 Habits')
    await waitForRoute(app, '/')
    const sections = await waitFor('the imported habits', 10_000, async () => {
      const found = await boardSections(app)
      return found.length > 0 ? found : undefined
    })
    expect(sections).toEqual([
      { heading: 'Most important', rows: sevenHabits.map((title, index) => ({ number: String(index + 1), title })) },
    ])
    expect(await storedNames()).toEqual(sevenHabits)
  })
})

describe('the import dialog', () => {
  it('asks about the chosen collection and counts the habits there are', async () => {
    await openImport()
    await clickButton(app, 'Import 4 Habits')
    expect(await dialogTexts()).toEqual([
      'Import "Atomic Habits"?',
      'You already have 7 habits. How would you like to import?',
      'Duplicate habits (same name) will be automatically skipped.',
    ])
    await (await app.browser.$('[aria-modal="true"] h2')).click()
    expect(await dialogTexts()).toHaveLength(3)
  })

  it('sits on the bottom edge of a narrow window, as wide as a dialog may be', async () => {
    const box = await measure(app, '[aria-modal="true"]', ['border-top-width', 'border-top-color'])
    expect({ bottom: box.bottom, width: box.width, left: box.left }).toEqual({ bottom: 850, width: 448, left: 76 })
    expect(box.style).toEqual({ 'border-top-width': '4px', 'border-top-color': 'rgb(17, 17, 17)' })
    const backdrop = await measure(app, '.dialog-backdrop', ['background-color'])
    expect(backdrop).toMatchObject({
      top: 0,
      height: 850,
      width: 600,
      style: { 'background-color': 'rgba(17, 17, 17, 0.6)' },
    })
  })

  it.each([
    // Near the top edge: the middle of the backdrop is covered by the box.
    ['a click on the backdrop', async () => (await app.browser.$('.dialog-backdrop')).click({ x: 0, y: -400 })],
    ['Escape', () => press(app, 'Escape')],
    ['Cancel', () => clickButton(app, 'Cancel')],
  ])('imports nothing when closed with %s', async (_how, close) => {
    if ((await dialogTexts()).length === 0) await clickButton(app, 'Import 4 Habits')
    await close()
    await waitFor('the dialog to close', 5000, async () => ((await dialogTexts()).length === 0 ? true : undefined))
    expect(await storedNames()).toEqual(sevenHabits)
    expect(await texts(app, '.navigation__title')).toEqual(['Import Habits'])
  })

  it('adds only habits whose names are new with "Add to Existing Habits"', async () => {
    await clickButton(app, 'Import 7 Habits')
    expect((await dialogTexts())[0]).toBe('Import "The 7 Habits of Highly Effective People"?')
    await clickButton(app, 'Add to Existing Habits')
    await waitForRoute(app, '/')
    expect(await storedNames()).toEqual(sevenHabits)
  })

  it('leaves only the chosen collection after "Replace All Habits", written once', async () => {
    await openImport()
    await clickButton(app, 'Import 4 Habits')
    await recordHostCalls(app)
    await clickButton(app, 'Replace All Habits')
    await waitForRoute(app, '/')
    const stored = (await savedStore(app)) as { habits: { name: string; log: string[] }[] }
    expect(stored.habits.map(({ name, log }) => ({ name, log }))).toEqual(
      atomicHabits.map((name) => ({ name, log: [] })),
    )
    const writes = (await recordedHostCalls(app)).filter((call) => call.cmd === 'storeSet' && call.key === 'habits')
    expect(writes.map((write) => (write.value as { name: string }[]).map((habit) => habit.name))).toEqual([
      atomicHabits,
    ])
    expect((await boardSections(app)).map((section) => section.rows.length)).toEqual([4])
  })
})

import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { launchApp, type AppSession } from './harness/app'
import { startDesktop, type Desktop } from './harness/desktop'
import { clickButton, measure, openMenu, texts, waitForRoute, waitForTexts } from './support/ui'

let desktop: Desktop
let app: AppSession

beforeAll(async () => {
  desktop = await startDesktop()
  app = await launchApp(desktop)
  await waitForTexts(app, '.home h1')
})

afterAll(async () => {
  await app?.dispose()
  await desktop?.stop()
})

describe('the information pages with an empty collection', () => {
  it.each([
    ['About', '/about', '.about h2', [
      'Why Do Daily Habits Matter?', 'Build Your Ideal Routine', 'Science-Backed Approach', 'Start Today',
    ]],
    ['Legal', '/legal', '.legal h1, .legal h2', [
      'Legal Information', 'Who We Are / Imprint', 'Contact Information', 'Photo Credits',
    ]],
  ])('reach %s from the menu, titled in the bar', async (entry, path, headings, expected) => {
    const item = (await openMenu(app)).find((candidate) => candidate.label === entry)
    expect(item).toMatchObject({ disabled: false })
    await clickButton(app, entry)
    await waitForRoute(app, path)
    expect(await texts(app, '.navigation__title')).toEqual([entry])
    expect(await waitForTexts(app, headings)).toEqual(expected)
  })

  it('credits the five photos with their licences, each with a source link', async () => {
    const credits = await texts(app, '.legal__credits li')
    expect(credits.map((credit) => credit.replace(/^.*, (.*), source$/, '$1'))).toEqual([
      'Public domain', 'CC BY-SA 4.0', 'CC BY-SA 2.0', 'CC BY-SA 4.0', 'CC BY-SA 3.0',
    ])
  })

  it.each([
    ['the Legal heading', '.legal h1', 'font-size', '32px'],
    ['the address block', '.legal address', 'font-style', 'normal'],
    ['the mail address', '.legal address a', 'text-underline-offset', '4px'],
  ])('draws %s with %s %s', async (_what, selector, property, value) => {
    expect((await measure(app, selector, [property])).style[property]).toBe(value)
  })
})

import { describe, expect, it } from 'vitest'
import { appForFile } from './harness/suite'
import { clickButton, goTo, measure, openMenu, texts, waitForRoute, waitForTexts } from './support/ui'

const { app } = appForFile({}, (app) => waitForTexts(app, '.home h1'))

describe('the information pages with an empty collection', () => {
  it.each([
    [
      'About',
      '/about',
      '.about h2',
      ['Why Do Daily Habits Matter?', 'Build Your Ideal Routine', 'Science-Backed Approach', 'Start Today'],
    ],
    [
      'Legal',
      '/legal',
      '.legal h1, .legal h2',
      ['Legal Information', 'Who We Are / Imprint', 'Contact Information', 'Photo Credits'],
    ],
  ])('reach %s from the menu, titled in the bar', async (entry, path, headings, expected) => {
    const item = (await openMenu(app)).find((candidate) => candidate.label === entry)
    expect(item).toMatchObject({ disabled: false })
    await clickButton(app, entry)
    await waitForRoute(app, path)
    expect(await texts(app, '.navigation__title')).toEqual([entry])
    expect(await waitForTexts(app, headings)).toEqual(expected)
  })

  it('credits the five monograms it ships with their licence', async () => {
    expect(await texts(app, '.legal__credits li')).toEqual(
      ['Stephen R. Covey', 'James Clear', 'Charles Duhigg', 'BJ Fogg', 'Carol S. Dweck'].map(
        (who) => `${who}: monogram by Ritmora Apps, CC0 1.0`,
      ),
    )
  })

  it.each([
    ['the Legal heading', '.legal h1', 'font-size', '32px'],
    ['the address block', '.legal address', 'font-style', 'normal'],
    ['the mail address', '.legal address a', 'text-underline-offset', '4px'],
  ])('draws %s with %s %s', async (_what, selector, property, value) => {
    expect((await measure(app, selector, [property])).style[property]).toBe(value)
  })
})

// What the stylesheet asks for, as the engine resolves it: a misspelt token or an unscoped
// rule that loses falls back silently and shows only here.
describe('the shared look, as drawn', () => {
  it.each([
    [
      '/import',
      'body',
      {
        'background-color': 'rgb(255, 255, 255)',
        color: 'rgb(17, 17, 17)',
        'font-size': '16px',
        'line-height': '24px',
        'font-variant-numeric': 'tabular-nums',
        '-webkit-user-select': 'none',
        '-webkit-font-smoothing': 'antialiased',
      },
    ],
    [
      '/import',
      '.collection .button--lg',
      {
        'min-height': '60px',
        'padding-left': '24px',
        'font-size': '18px',
        'font-weight': '700',
        'background-color': 'rgb(17, 17, 17)',
        color: 'rgb(255, 255, 255)',
        'border-top-width': '2px',
        'border-top-color': 'rgb(17, 17, 17)',
        'border-top-left-radius': '2px',
        cursor: 'pointer',
        'column-gap': '8px',
      },
    ],
    [
      '/import',
      '.collection .button--sm',
      {
        'min-height': '44px',
        'padding-left': '16px',
        'font-size': '16px',
        'background-color': 'rgba(0, 0, 0, 0)',
        'border-top-color': 'rgba(0, 0, 0, 0)',
        color: 'rgb(17, 17, 17)',
      },
    ],
    [
      '/import',
      '.collection .button--lg svg',
      {
        width: '24px',
        fill: 'none',
        'stroke-width': '2.25px',
        'stroke-linecap': 'square',
        'stroke-linejoin': 'miter',
        'flex-shrink': '0',
        display: 'block',
      },
    ],
    ['/import', '.collection .button--sm svg', { width: '20px', height: '20px' }],
    ['/import', '.collection__description', { '-webkit-line-clamp': '3', 'line-height': '26px', 'margin-top': '16px' }],
    ['/about', '.copy', { 'font-size': '18px', 'line-height': '29.25px' }],
    [
      '/about',
      '.copy h2',
      {
        'margin-top': '40px',
        'margin-bottom': '12px',
        'font-size': '24px',
        'font-weight': '700',
        'line-height': '30px',
      },
    ],
    [
      '/about',
      '.about__closing',
      {
        'margin-top': '32px',
        'padding-top': '24px',
        'border-top-width': '2px',
        'font-size': '20px',
        'line-height': '28px',
      },
    ],
    ['/legal', '.legal__subtitle', { 'font-size': '18px', 'line-height': '28px', color: 'rgb(74, 74, 74)' }],
    ['/legal', '.legal__section', { 'margin-top': '40px', 'font-size': '24px', 'line-height': '32px' }],
    [
      '/legal',
      '.legal__credits a',
      {
        'text-decoration-line': 'underline',
        'text-decoration-thickness': '2px',
        'text-underline-offset': '4px',
      },
    ],
  ])('on %s, %s', async (path, selector, expected) => {
    await goTo(app, path)
    await waitForTexts(app, 'h2')
    expect((await measure(app, selector, Object.keys(expected))).style).toEqual(expected)
  })

  it('draws Latin text in the embedded typeface, Latin Extended declared first, both swapping in', async () => {
    await goTo(app, '/legal')
    const faces = await app.execute<string[][]>(
      `await document.fonts.ready
       return [...document.fonts].map((face) => [face.family, face.weight, face.display, face.unicodeRange.split(',')[0].toUpperCase(), face.status])`,
    )
    const family = 'Atkinson Hyperlegible Next'
    // The page shows no Latin Extended character, so that file is never fetched.
    expect(faces).toEqual([
      [family, '200 800', 'swap', 'U+100-2BA', 'unloaded'],
      [family, '200 800', 'swap', 'U+0-FF', 'loaded'],
    ])
  })
})

describe('moving between views', () => {
  it('opens each page at its top, wherever the last one was scrolled to', async () => {
    await goTo(app, '/import')
    await waitForTexts(app, '.import h2')
    await app.execute('window.scrollTo(0, document.body.scrollHeight)')
    expect(await app.execute<number>('return window.scrollY')).toBeGreaterThan(0)
    await openMenu(app)
    await clickButton(app, 'About')
    await waitForRoute(app, '/about')
    expect(await app.execute<number>('return window.scrollY')).toBe(0)
  })
})

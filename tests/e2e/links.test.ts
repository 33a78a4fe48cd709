import { describe, expect, it } from 'vitest'
import { sleep } from './harness/processes'
import { appForFile } from './harness/suite'
import {
  click,
  clickButton,
  clickWith,
  goTo,
  Modifier,
  nextOpenedUrls,
  recordedHostCalls,
  recordHostCalls,
  routePath,
  texts,
  waitForTexts,
} from './support/ui'

const { app } = appForFile({}, (app) => waitForTexts(app, '.home h1'))

const linkTo = (href: string) => `a[href="${href}"]`
const mailLink = 'a[href^="mailto:"]'

describe('"View Book Details"', () => {
  it("hands the collection's address to the default browser and stays on the Import view", async () => {
    await goTo(app, '/import')
    const opened = await nextOpenedUrls(app, () => clickButton(app, 'View Book Details').then(() => undefined))
    expect(opened).toEqual(['https://bookshop.org/search?keywords=The+7+Habits+of+Highly+Effective+People+Covey'])
    expect(await routePath(app)).toBe('/import')
    expect(await waitForTexts(app, '.import h2')).toContain('The 7 Habits of Highly Effective People')
  })
})

describe('the Legal page', () => {
  it('hands a licence link to the default browser and stays in place', async () => {
    const href = 'https://creativecommons.org/publicdomain/zero/1.0/'
    await goTo(app, '/legal')
    expect(await nextOpenedUrls(app, () => click(app, linkTo(href)))).toEqual([href])
    expect(await routePath(app)).toBe('/legal')
    expect(await texts(app, 'h1')).toEqual(['Legal Information'])
  })

  it('opens the mail address with the mail program on a Ctrl-click', async () => {
    await goTo(app, '/legal')
    const address = (await texts(app, mailLink))[0]
    expect(await nextOpenedUrls(app, () => clickWith(app, mailLink, Modifier.Control))).toEqual([`mailto:${address}`])
    expect(await routePath(app)).toBe('/legal')
  })

  it.each([
    ['a plain click', (selector: string) => click(app, selector), false],
    ['a Meta-click', (selector: string) => clickWith(app, selector, Modifier.Meta), true],
  ])('leaves %s on the mail address to the web view, which keeps the page', async (_what, clickLink, meta) => {
    await goTo(app, '/legal')
    const before = await app.openedUrls()
    await app.execute(
      `addEventListener('click', (event) => { window.__clickMeta = event.metaKey }, { capture: true, once: true })`,
    )
    await clickLink(mailLink)
    await sleep(1000)
    expect(await app.execute('return window.__clickMeta')).toBe(meta)
    expect(await app.openedUrls()).toEqual(before)
    expect(await app.execute('return location.href')).toMatch(/^ritmora:\/\/localhost\/.*#\/legal$/)
  })
})

// The shipped pages have no "_blank" link, so the test puts one in.
describe('a "_blank" link on a page', () => {
  async function addBlankLink(href: string): Promise<string> {
    await goTo(app, '/legal')
    await waitForTexts(app, '.legal h1')
    await app.execute(
      `document.getElementById('blank-link')?.remove()
       const link = document.createElement('a')
       Object.assign(link, { id: 'blank-link', href: arguments[0], target: '_blank', textContent: 'Blank link' })
       document.querySelector('.legal h1').after(link)
       link.scrollIntoView({ block: 'center' })`,
      href,
    )
    await recordHostCalls(app)
    return '#blank-link'
  }

  it('goes to the shell service alone and opens in the default browser once', async () => {
    const href = 'https://example.com/blank'
    const link = await addBlankLink(href)
    expect(await nextOpenedUrls(app, () => click(app, link))).toEqual([href])
    await sleep(1000)
    expect((await recordedHostCalls(app)).map((call) => call.cmd)).toEqual(['shellOpen'])
    expect((await app.openedUrls()).filter((url) => url === href)).toHaveLength(1)
    expect(await routePath(app)).toBe('/legal')
  })

  it('is taken but opens nothing when the shell scope refuses the address', async () => {
    const before = await app.openedUrls()
    const link = await addBlankLink('tel:+4912345')
    await click(app, link)
    await sleep(1000)
    expect((await recordedHostCalls(app)).map((call) => call.cmd)).toEqual(['shellOpen'])
    expect(await app.openedUrls()).toEqual(before)
    expect(await app.execute('return location.href')).toMatch(/^ritmora:\/\/localhost\/.*#\/legal$/)
  })
})

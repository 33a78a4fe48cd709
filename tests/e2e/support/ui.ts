import { randomUUID } from 'node:crypto'
import { stat } from 'node:fs/promises'
import { join } from 'node:path'
import type { AppSession } from '../harness/app'
import { sleep, waitFor, within } from '../harness/processes'

const STEP_MS = 10_000
// The store saves 100 ms after the last write; this leaves room on a busy machine.
export const SAVE_SETTLE_MS = 600

export interface StoredHabit {
  name: string
  description: string
  isImportant: boolean
  id: string
  log: string[]
}

const pad = (value: number) => String(value).padStart(2, '0')

/** A local calendar date as the UI keys it; the app runs in this process's time zone. */
export function dateKey(date: Date): string {
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`
}

export const todayKey = () => dateKey(new Date())

export function daysInThisMonth(): number {
  const now = new Date()
  return new Date(now.getFullYear(), now.getMonth() + 1, 0).getDate()
}

export function habit(name: string, fields: Partial<Omit<StoredHabit, 'name' | 'id'>> = {}): StoredHabit {
  return { name, description: '', isImportant: false, log: [], ...fields, id: randomUUID() }
}

/** store.bin of a user who has used the app before. */
export const storeWith = (habits: StoredHabit[]) => ({ habits, init: todayKey() })

/** XPath of a button whose visible text is `label`, icons aside. */
export const buttonLabelled = (label: string) => `//button[normalize-space(.)=${JSON.stringify(label)}]`

export async function click(app: AppSession, selector: string): Promise<void> {
  const element = await app.browser.$(selector)
  await within(STEP_MS, `find ${selector}`, element.waitForClickable({ timeout: STEP_MS }))
  await within(STEP_MS, `click ${selector}`, element.click())
}

export const clickButton = (app: AppSession, label: string) => click(app, buttonLabelled(label))

/** Fills and submits the Add form from a view that offers "Add Habit"; lands on the list. */
export async function addHabit(app: AppSession, name: string, description = '', important = false): Promise<void> {
  await clickButton(app, 'Add Habit')
  await waitForRoute(app, '/add')
  await (await app.browser.$('input[type="text"]')).setValue(name)
  // WebDriver refuses to send no text at all.
  if (description) await (await app.browser.$('textarea')).setValue(description)
  if (important) await click(app, '//label[.//input[@role="switch"]]')
  await clickButton(app, 'Add habit')
  await waitForRoute(app, '/list')
}

export async function routePath(app: AppSession): Promise<string> {
  return app.execute<string>('return location.hash.replace(/^#/, "") || "/"')
}

export async function waitForRoute(app: AppSession, path: string): Promise<void> {
  await waitFor(`the route ${path}`, STEP_MS, async () => ((await routePath(app)) === path ? true : undefined))
}

/** Goes to a route through the address, as a history step would. */
export async function goTo(app: AppSession, path: string): Promise<void> {
  await app.execute('location.hash = arguments[0]', `#${path}`)
  await waitForRoute(app, path)
}

/** Waits until `selector` matches something and answers the trimmed text of every match. */
export async function waitForTexts(app: AppSession, selector: string): Promise<string[]> {
  return waitFor(`an element ${selector}`, STEP_MS, async () => {
    const found = await texts(app, selector)
    return found.length > 0 ? found : undefined
  })
}

/** Waits until the board shows a habit, as a start with stored habits leads to. */
export const waitForBoardRows = (app: AppSession) =>
  waitFor('the stored habits', 10_000, async () => ((await texts(app, '.home label')).length > 0 ? true : undefined))

export function texts(app: AppSession, selector: string): Promise<string[]> {
  return app.execute<string[]>(
    'return [...document.querySelectorAll(arguments[0])].map((element) => element.innerText.replace(/\\s+/g, " ").trim())',
    selector,
  )
}

export interface BoardSection {
  heading: string
  rows: { number: string; title: string }[]
}

/** The board's sections as a person reads them: heading, then each row's badge and title. */
export function boardSections(app: AppSession): Promise<BoardSection[]> {
  return app.execute<BoardSection[]>(`
    return [...document.querySelectorAll('.home section')].map((section) => ({
      heading: section.querySelector('h2').textContent.trim(),
      rows: [...section.querySelectorAll('label')].map((row) => ({
        number: row.querySelector('.habit__number')?.dataset.number ?? '',
        title: row.querySelector('.habit__title').textContent.trim(),
      })),
    }))`)
}

export const counterLine = async (app: AppSession) => (await texts(app, '.home [aria-live="polite"]'))[0]

/** The board row of a habit: the label that wraps its hidden check box. */
export const boardRow = (title: string) =>
  `//label[.//*[contains(@class,"habit__title") and normalize-space(.)=${JSON.stringify(title)}]]`

export interface MenuItem {
  label: string
  disabled: boolean
  hint: string
  current: boolean
}

export async function openMenu(app: AppSession): Promise<MenuItem[]> {
  if (
    (await app.execute<string>('return document.querySelector("[aria-controls=main-menu]").ariaExpanded')) !== 'true'
  ) {
    await click(app, '[aria-controls="main-menu"]')
  }
  return app.execute<MenuItem[]>(`
    return [...document.querySelectorAll('#main-menu button')].map((button) => ({
      label: button.querySelector('.navigation__label').textContent.trim(),
      disabled: button.disabled,
      hint: button.textContent.includes('Add a habit first') ? 'Add a habit first' : '',
      current: button.getAttribute('aria-current') === 'page',
    }))`)
}

export const menuIsOpen = (app: AppSession) =>
  app.execute<boolean>('return getComputedStyle(document.getElementById("main-menu")).display !== "none"')

/** The focused element's tag, its text and its role, to follow keyboard focus. */
export function focused(app: AppSession): Promise<{ tag: string; text: string; type: string; inDialog: boolean }> {
  return app.execute(`
    const element = document.activeElement
    return {
      tag: element.tagName.toLowerCase(),
      text: (element.closest('label') ?? element).textContent.replace(/\\s+/g, ' ').trim(),
      type: element.getAttribute('type') ?? '',
      inDialog: element.closest('[aria-modal="true"]') !== null,
    }`)
}

export async function press(app: AppSession, ...keys: string[]): Promise<void> {
  for (const key of keys) await within(STEP_MS, `key ${key}`, app.browser.keys(key))
}

/** Presses Tab until the focused element's text matches, failing after `limit` presses. */
export async function tabTo(app: AppSession, text: string | RegExp, limit = 40): Promise<void> {
  for (let step = 0; step < limit; step++) {
    await press(app, 'Tab')
    const now = (await focused(app)).text
    if (typeof text === 'string' ? now === text : text.test(now)) return
  }
  throw new Error(`Tab never reached "${text}"`)
}

export interface Box {
  top: number
  bottom: number
  left: number
  width: number
  height: number
  style: Record<string, string>
}

/** Where the first match sits on screen and the computed values of the named properties. */
export function measure(app: AppSession, selector: string, properties: string[] = []): Promise<Box> {
  return app.execute<Box>(
    `const [selector, properties] = arguments
     const element = document.querySelector(selector)
     if (!element) throw new Error('nothing matches ' + selector)
     const { top, bottom, left, width, height } = element.getBoundingClientRect()
     const computed = getComputedStyle(element)
     return { top, bottom, left, width, height,
              style: Object.fromEntries(properties.map((name) => [name, computed.getPropertyValue(name)])) }`,
    selector,
    properties,
  )
}

/** Starts counting the page's host calls by name afresh, as they leave for the host. */
/**
 * Page code that runs `onCall`, page code with `cmd` and `args` in scope, for each call the page
 * sends, as it leaves the page: a line naming it, then its arguments, or pieces of them.
 */
export const onEachCall = (onCall: string) => `
  const seen = (cmd, argsText) => {
    const args = JSON.parse(argsText || '{}')
    ${onCall}
  }
  let gathering = null
  window.addEventListener('ritmora:call', (event) => {
    const lineEnd = event.detail.indexOf('\\n')
    const call = JSON.parse(lineEnd < 0 ? event.detail : event.detail.slice(0, lineEnd))
    if (call.pieces) gathering = { cmd: call.cmd, left: call.pieces, pieces: [] }
    else seen(call.cmd, lineEnd < 0 ? '' : event.detail.slice(lineEnd + 1))
  })
  window.addEventListener('ritmora:piece', (event) => {
    gathering.pieces.push(event.detail)
    if (--gathering.left === 0) seen(gathering.cmd, gathering.pieces.join(''))
  })`

export async function recordHostCalls(app: AppSession): Promise<void> {
  // One listener per document, however often the count restarts, so no call is counted twice.
  await app.execute(`
    const listening = Array.isArray(window.__e2eCalls)
    window.__e2eCalls = []
    if (!listening) {
      ${onEachCall('window.__e2eCalls.push({ cmd, key: args.key ?? null, value: args.value })')}
    }`)
}

export const recordedHostCalls = (app: AppSession) =>
  app.execute<{ cmd: string; key: string | null; value: unknown }[]>('return window.__e2eCalls')

/** store.bin once the store's save timer has run out. */
export async function savedStore(app: AppSession): Promise<Record<string, unknown>> {
  await sleep(SAVE_SETTLE_MS)
  return (await app.readStore()) as Record<string, unknown>
}

export async function storeFileTimes(app: AppSession): Promise<{ modified: number; inode: number } | undefined> {
  const info = await stat(join(app.dataDir, 'store.bin')).catch(() => undefined)
  return info && { modified: info.mtimeMs, inode: info.ino }
}

/** WebDriver key codes of the modifiers a link click can carry. */
export const Modifier = { Control: '\uE009', Meta: '\uE03D' } as const

/** A real primary-button click on `selector` while `modifier` is held down. */
export async function clickWith(app: AppSession, selector: string, modifier: string): Promise<void> {
  const { browser } = app
  const element = await browser.$(selector)
  await within(STEP_MS, `find ${selector}`, element.waitForClickable({ timeout: STEP_MS }))
  await within(
    STEP_MS,
    `click ${selector} with a modifier`,
    browser.actions([
      browser.action('key').down(modifier).pause(0).pause(0).pause(0).up(modifier),
      browser.action('pointer').pause(0).move({ origin: element }).down({ button: 0 }).up({ button: 0 }),
    ]),
  )
}

/** URLs the fake default browser receives from now on, waited for until `count` have arrived. */
export async function nextOpenedUrls(app: AppSession, action: () => Promise<void>, count = 1): Promise<string[]> {
  const before = (await app.openedUrls()).length
  await action()
  return waitFor(`${count} opened URL(s)`, STEP_MS, async () => {
    const urls = (await app.openedUrls()).slice(before)
    return urls.length >= count ? urls : undefined
  })
}

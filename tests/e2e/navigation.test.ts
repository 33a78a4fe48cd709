import { describe, expect, it } from 'vitest'
import { sleep, waitFor } from './harness/processes'
import { appForFile } from './harness/suite'

const { app } = appForFile()

// Adds a link to the page and clicks it with the given modifiers, as a person would.
async function clickLink(
  attributes: Record<string, string>,
  modifiers: { ctrlKey?: boolean; shiftKey?: boolean } = {},
) {
  await app.execute(
    `const [attributes, modifiers] = arguments
     document.getElementById('e2e-link')?.remove()
     const link = Object.assign(document.createElement('a'), { id: 'e2e-link', textContent: 'outside' })
     for (const [name, value] of Object.entries(attributes)) link.setAttribute(name, value)
     document.body.prepend(link)
     link.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, button: 0, ...modifiers }))`,
    attributes,
    modifiers,
  )
}

// The URLs the default application received after the first `before`; a launch has ended
// when the recorder has started, not when it has written.
const openedSince = (before: number) =>
  waitFor('the URL recorder', 10_000, async () => {
    const urls = await app.openedUrls()
    return urls.length > before ? urls.slice(before) : undefined
  })

const pageUrl = () => app.execute<string>('return location.href')

describe('outside addresses', () => {
  it('never replace the UI when the page navigates to them', async () => {
    const before = await pageUrl()
    await app.execute(`location.href = 'https://example.com/'`)
    await sleep(500)
    expect(await pageUrl()).toBe(before)
    expect(await app.execute('return document.title')).toBe('Habit Board – Ritmora')
  })

  it('leave a plain click on a mail link to no one', async () => {
    const before = await pageUrl()
    await clickLink({ href: 'mailto:hello@example.com' })
    await sleep(500)
    expect(await app.openedUrls()).toEqual([])
    expect(await pageUrl()).toBe(before)
  })

  it.each([
    [
      'a Ctrl-click on a mail link',
      { href: 'mailto:hello@example.com' },
      { ctrlKey: true },
      'mailto:hello@example.com',
    ],
    [
      'a Shift-click on a web link',
      { href: 'https://example.com/shift' },
      { shiftKey: true },
      'https://example.com/shift',
    ],
    [
      'a click on a "_blank" web link',
      { href: 'https://example.com/blank', target: '_blank' },
      {},
      'https://example.com/blank',
    ],
  ])('open %s in the default application', async (_what, attributes, modifiers, expected) => {
    const before = (await app.openedUrls()).length
    await clickLink(attributes, modifiers)
    expect(await openedSince(before)).toEqual([expected])
  })

  it('are refused by the link opener outside its schemes', async () => {
    expect(await app.invoke('linkOpen', { url: 'file:///etc/passwd' })).toEqual({
      ok: false,
      reason: 'Not allowed to open url file:///etc/passwd',
    })
  })

  it.each([
    [
      'the shell, for an address outside its scope',
      'shellOpen',
      { path: 'tel:+4930123' },
      'Not allowed to open path tel:+4930123',
    ],
    [
      'the link opener, when a program is named',
      'linkOpen',
      { url: 'https://example.com/', program: 'firefox' },
      'Not allowed to open url https://example.com/',
    ],
  ])('are refused by %s', async (_what, cmd, args, reason) => {
    expect(await app.invoke(cmd, args)).toEqual({ ok: false, reason })
  })

  it('open through the shell once the default application has them', async () => {
    const before = (await app.openedUrls()).length
    expect(await app.invoke('shellOpen', { path: 'https://example.com/shell' })).toEqual({ ok: true, value: null })
    expect(await openedSince(before)).toEqual(['https://example.com/shell'])
  })

  it('report a scheme that no application handles as a failure', async () => {
    const answer = await app.invoke('linkOpen', { url: 'tel:+4930123' })
    expect(answer).toMatchObject({ ok: false, reason: expect.stringMatching(/\S/) })
  })
})

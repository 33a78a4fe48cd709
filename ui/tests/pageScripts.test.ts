import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest'
import { notifyUser } from '../services/notify'
import linkOpenerScript from '../../host/page/link-opener.js?raw'
import noticeScript from '../../host/page/notifications.js?raw'
import shellScript from '../../host/page/shell.js?raw'
import { installFakeHost, settle, uninstallFakeHost, type FakeHost } from './fakeHost'

// The host injects these files as they are, before any page script runs.
function runPageScript(source: string): void {
  new Function(source)()
}

function deferred<T>() {
  let resolve!: (value: T) => void
  const promise = new Promise<T>((done) => {
    resolve = done
  })
  return { promise, resolve }
}

describe('the page Notification', () => {
  let host: FakeHost

  afterEach(() => {
    uninstallFakeHost()
    Reflect.deleteProperty(window, 'Notification')
  })

  function installShim(handlers: Parameters<typeof installFakeHost>[0]): void {
    host = installFakeHost(handlers)
    runPageScript(noticeScript)
  }

  it.each([
    { query: true, word: 'granted' },
    { query: false, word: 'denied' },
    { query: null, word: 'default' },
  ])('starts as "default" and settles the host query $query to "$word"', async ({ query, word }) => {
    installShim({ notificationPermissionQuery: () => query })
    expect(Notification.permission).toBe('default')
    await settle()
    expect(host.calls).toEqual([{ cmd: 'notificationPermissionQuery', args: {} }])
    expect(Notification.permission).toBe(word)
  })

  it('stays "default" when the initial query fails', async () => {
    installShim({})
    await settle()
    expect(Notification.permission).toBe('default')
  })

  it('refuses a page script that assigns the permission', async () => {
    installShim({ notificationPermissionQuery: () => true })
    await settle()
    expect(() => {
      ;(Notification as { permission: string }).permission = 'denied'
    }).toThrow('Readonly property')
    expect(Notification.permission).toBe('granted')
  })

  it.each([
    { answer: 'granted', word: 'granted' },
    { answer: 'denied', word: 'denied' },
    { answer: 'prompt', word: 'default' },
    { answer: 'prompt-with-rationale', word: 'default' },
  ])('requestPermission answers "$answer" unchanged and keeps "$word"', async ({ answer, word }) => {
    installShim({ notificationPermissionQuery: () => true, notificationPermissionRequest: () => answer })
    await settle()
    await expect(Notification.requestPermission()).resolves.toBe(answer)
    expect(Notification.permission).toBe(word)
  })

  it.each([
    { case: 'no options', options: undefined, sent: { title: 'Ritmora' } },
    { case: 'null options', options: null, sent: { title: 'Ritmora' } },
    { case: 'a body', options: { body: 'Hello' }, sent: { title: 'Ritmora', body: 'Hello' } },
    {
      case: 'a different title',
      options: { title: 'Other', body: 'Hello' },
      sent: { title: 'Ritmora', body: 'Hello' },
    },
  ])('sends the constructor title with $case', async ({ options, sent }) => {
    installShim({ notificationPermissionQuery: () => true, notificationShow: () => null })
    const Shim = Notification as unknown as new (title: string, options?: unknown) => object
    const notice = new Shim('Ritmora', options)
    expect(Object.keys(notice)).toEqual([])
    expect(host.callsOf('notificationShow')).toEqual([{ options: sent }])
  })

  it('keeps a refused notice from the page', async () => {
    installShim({ notificationPermissionQuery: () => true, notificationShow: () => Promise.reject('refused') })
    expect(() => new Notification('Ritmora', { body: 'Hello' })).not.toThrow()
    // An unhandled rejection here would fail the run.
    await settle()
    expect(host.callsOf('notificationShow')).toHaveLength(1)
  })

  it('lets notifyUser ask the host itself while the initial query is still open', async () => {
    const initialQuery = deferred<boolean>()
    let queries = 0
    installShim({
      notificationPermissionQuery: () => (++queries === 1 ? initialQuery.promise : true),
      notificationShow: () => null,
    })
    await notifyUser('Welcome to Ritmora!')
    expect(Notification.permission).toBe('default')
    expect(host.callsOf('notificationShow')).toEqual([{ options: { title: 'Ritmora', body: 'Welcome to Ritmora!' } }])
    initialQuery.resolve(true)
  })
})

describe('the link click interceptors', () => {
  let host: FakeHost
  let linkOpen: (args: Record<string, unknown>) => unknown
  let shellOpen: (args: Record<string, unknown>) => unknown
  // Recorded by a listener added after both interceptors, as the web view would see the click;
  // it then cancels the click so the test window stays where it is.
  let cancelled: boolean

  beforeAll(() => {
    host = installFakeHost({ linkOpen: (args) => linkOpen(args), shellOpen: (args) => shellOpen(args) })
    runPageScript(linkOpenerScript)
    runPageScript(shellScript)
    window.addEventListener('click', (event) => {
      cancelled = event.defaultPrevented
      event.preventDefault()
    })
  })

  afterAll(uninstallFakeHost)

  beforeEach(() => {
    host.calls.length = 0
    linkOpen = () => null
    shellOpen = () => null
    cancelled = false
  })

  afterEach(() => {
    document.body.replaceChildren()
    document.head.querySelectorAll('base').forEach((base) => base.remove())
  })

  type Keys = Partial<Pick<MouseEventInit, 'button' | 'ctrlKey' | 'shiftKey' | 'metaKey' | 'altKey'>>

  // Clicks the element marked data-click in the given markup; a link marked data-cancel
  // has a page handler of its own that cancels the click, as the Legal page's credits do.
  function clickIn(markup: string, keys: Keys = {}): void {
    document.body.innerHTML = markup
    document.querySelector('[data-cancel]')?.addEventListener('click', (event) => event.preventDefault())
    const target = document.querySelector('[data-click]') ?? document.querySelector('a')!
    target.dispatchEvent(
      new MouseEvent('click', { bubbles: true, cancelable: true, composed: true, button: 0, ...keys }),
    )
  }

  const https = 'https://example.com/book'

  it.each([
    { case: 'a plain click on a link', markup: `<a href="${https}">x</a>`, keys: {}, call: null },
    {
      case: 'a Ctrl-click',
      markup: `<a href="${https}">x</a>`,
      keys: { ctrlKey: true },
      call: ['linkOpen', { url: https }],
    },
    {
      case: 'a Shift-click on a mail address',
      markup: '<a href="mailto:hello@example.com">x</a>',
      keys: { shiftKey: true },
      call: ['linkOpen', { url: 'mailto:hello@example.com' }],
    },
    {
      case: 'a Ctrl-click on a phone number',
      markup: '<a href="tel:+4912345">x</a>',
      keys: { ctrlKey: true },
      call: ['linkOpen', { url: 'tel:+4912345' }],
    },
    {
      case: 'a Ctrl-click with Meta held',
      markup: `<a href="${https}">x</a>`,
      keys: { ctrlKey: true, metaKey: true },
      call: null,
    },
    {
      case: 'a Shift-click with Alt held',
      markup: `<a href="${https}">x</a>`,
      keys: { shiftKey: true, altKey: true },
      call: null,
    },
    {
      case: 'a Ctrl-click with the middle button',
      markup: `<a href="${https}">x</a>`,
      keys: { ctrlKey: true, button: 1 },
      call: null,
    },
    {
      case: 'a Ctrl-click on a file address',
      markup: '<a href="file:///etc/passwd">x</a>',
      keys: { ctrlKey: true },
      call: null,
    },
    {
      case: 'a Ctrl-click on a link of the app',
      markup: '<a href="ritmora://localhost/#/list">x</a>',
      keys: { ctrlKey: true },
      call: null,
    },
    { case: 'a Ctrl-click on a link without address', markup: '<a>x</a>', keys: { ctrlKey: true }, call: null },
    {
      case: 'a Ctrl-click inside a link',
      markup: `<a href="${https}"><strong data-click>x</strong></a>`,
      keys: { ctrlKey: true },
      call: ['linkOpen', { url: https }],
    },
    {
      case: 'a Ctrl-click on a link that a page handler took',
      markup: `<a href="${https}" data-cancel>x</a>`,
      keys: { ctrlKey: true },
      call: null,
    },
    {
      case: 'a plain click on a "_blank" link',
      markup: `<a href="${https}" target="_blank">x</a>`,
      keys: {},
      call: ['shellOpen', { path: https }],
    },
    {
      case: 'a Meta-click with the middle button on a "_blank" link',
      markup: `<a href="${https}" target="_blank">x</a>`,
      keys: { metaKey: true, button: 1 },
      call: ['shellOpen', { path: https }],
    },
    {
      case: 'a "_blank" link that a page handler took',
      markup: `<a href="${https}" target="_blank" data-cancel>x</a>`,
      keys: {},
      call: ['shellOpen', { path: https }],
    },
    // The host's shell scope refuses it later; the click is taken all the same.
    {
      case: 'a "_blank" phone link',
      markup: '<a href="tel:+4912345" target="_blank">x</a>',
      keys: {},
      call: ['shellOpen', { path: 'tel:+4912345' }],
    },
    {
      case: 'a "_blank" link to another scheme',
      markup: '<a href="ftp://example.com/x" target="_blank">x</a>',
      keys: {},
      call: null,
    },
  ] as const)('$case', ({ markup, keys, call }) => {
    clickIn(markup, keys)
    expect(host.calls.map(({ cmd, args }) => [cmd, args])).toEqual(call ? [call] : [])
    expect(cancelled).toBe(call !== null || markup.includes('data-cancel'))
  })

  it.each([
    {
      case: 'a "_blank" base makes a plain click count',
      base: '_blank',
      own: null,
      call: ['linkOpen', { url: https }],
    },
    { case: "the link's own target wins over the base", base: '_blank', own: '_self', call: null },
    { case: 'another base target counts for nothing', base: 'other', own: null, call: null },
  ])('for the link opener, $case; the shell ignores the base', ({ base, own, call }) => {
    document.head.insertAdjacentHTML('beforeend', `<base target="${base}">`)
    clickIn(own ? `<a href="${https}" target="${own}">x</a>` : `<a href="${https}">x</a>`)
    expect(host.calls.map(({ cmd, args }) => [cmd, args])).toEqual(call ? [call] : [])
  })

  it('looks no further than the nearest link', () => {
    document.body.innerHTML = `<a href="${https}" target="_blank"><span>x</span></a>`
    const inner = document.createElement('a')
    inner.href = 'https://example.com/inner'
    inner.textContent = 'inner'
    document.querySelector('span')!.append(inner)
    inner.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, composed: true, button: 0 }))
    expect(host.calls).toEqual([])
    expect(cancelled).toBe(false)
  })

  it.each([
    {
      case: 'a link inside a shadow tree',
      light: '<div data-host></div>',
      shadow: `<a href="${https}"><span data-click>x</span></a>`,
    },
    {
      case: 'a shadow tree inside a link',
      light: `<a href="${https}"><span data-host></span></a>`,
      shadow: '<b data-click>x</b>',
    },
  ])('takes a Ctrl-click through $case', ({ light, shadow }) => {
    document.body.innerHTML = light
    const root = document.querySelector('[data-host]')!.attachShadow({ mode: 'open' })
    root.innerHTML = shadow
    root
      .querySelector('[data-click]')!
      .dispatchEvent(
        new MouseEvent('click', { bubbles: true, cancelable: true, composed: true, button: 0, ctrlKey: true }),
      )
    expect(host.calls).toEqual([{ cmd: 'linkOpen', args: { url: https } }])
    expect(cancelled).toBe(true)
  })

  it('drops failures of the calls it sends', async () => {
    linkOpen = () => Promise.reject('Not allowed to open url')
    shellOpen = () => Promise.reject('Not allowed to open path')
    clickIn(`<a href="${https}">x</a>`, { ctrlKey: true })
    clickIn(`<a href="${https}" target="_blank">x</a>`)
    // An unhandled rejection here would fail the run.
    await settle()
    expect(host.calls.map((call) => call.cmd)).toEqual(['linkOpen', 'shellOpen'])
  })
})

describe('the shell interceptor before the document is interactive', () => {
  afterEach(() => {
    Reflect.deleteProperty(document, 'readyState')
    uninstallFakeHost()
  })

  it('waits for the content to load before it listens on the body', () => {
    const host = installFakeHost({ shellOpen: () => null })
    Object.defineProperty(document, 'readyState', { value: 'loading', configurable: true })
    const body = document.body
    document.documentElement.removeChild(body)
    expect(() => runPageScript(shellScript)).not.toThrow()
    document.documentElement.append(body)
    Reflect.deleteProperty(document, 'readyState')
    document.dispatchEvent(new Event('DOMContentLoaded'))

    body.innerHTML = '<a href="https://example.com/" target="_blank">x</a>'
    body.querySelector('a')!.addEventListener('click', (event) => event.preventDefault(), { capture: true })
    body.querySelector('a')!.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true }))
    expect(host.callsOf('shellOpen')).toEqual([{ path: 'https://example.com/' }])
    body.replaceChildren()
  })
})

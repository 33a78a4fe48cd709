import { enableAutoUnmount, flushPromises } from '@vue/test-utils'
import { afterEach, describe, expect, it, vi } from 'vitest'
import Legal from '../views/Legal.vue'
import { installFakeHost, uninstallFakeHost } from './fakeHost'
import { mountView, type MountedView } from './viewHarness'

enableAutoUnmount(afterEach)

afterEach(() => {
  uninstallFakeHost()
  vi.restoreAllMocks()
})

function openLegal(): Promise<MountedView> {
  return mountView(Legal, { path: '/legal' })
}

function click(link: Element): MouseEvent {
  const event = new MouseEvent('click', { bubbles: true, cancelable: true, button: 0 })
  link.dispatchEvent(event)
  return event
}

describe('Legal', () => {
  it('credits the five author photos in collection order with their licences', async () => {
    const { wrapper } = await openLegal()
    const credits = wrapper.findAll('.legal__credit').map((item) => {
      const [license, source] = item.findAll('a')
      return [item.find('strong').text(), license?.text(), source?.text()]
    })
    expect(credits).toEqual([
      ['Stephen R. Covey', 'Public domain', 'source'],
      ['James Clear', 'CC BY-SA 4.0', 'source'],
      ['Charles Duhigg', 'CC BY-SA 2.0', 'source'],
      ['BJ Fogg', 'CC BY-SA 4.0', 'source'],
      ['Carol S. Dweck', 'CC BY-SA 3.0', 'source'],
    ])
    expect(wrapper.find('.legal__credit').text()).toMatch(/^Stephen R\. Covey: photo by .+, Public domain, source$/)
  })

  it.each([
    { link: 'licence', index: 0 },
    { link: 'source', index: 1 },
  ])('opens a credit $link link outside and keeps the page in place', async ({ index }) => {
    const host = installFakeHost({ linkOpen: () => null })
    const { wrapper } = await openLegal()
    const link = wrapper.findAll('.legal__credit')[1]!.findAll('a')[index]!.element as HTMLAnchorElement

    // Cancelled during dispatch itself, before any host call is awaited.
    expect(click(link).defaultPrevented).toBe(true)
    await flushPromises()
    expect(host.callsOf('linkOpen')).toEqual([{ url: link.href }])
    expect(link.href).toMatch(/^https:\/\//)
  })

  it('logs a credit link that cannot be opened', async () => {
    installFakeHost({ linkOpen: () => Promise.reject('Not allowed to open url') })
    const debug = vi.spyOn(console, 'debug').mockImplementation(() => {})
    const { wrapper } = await openLegal()
    click(wrapper.find('.legal__credit a').element)
    await flushPromises()
    expect(debug).toHaveBeenCalledWith('Failed to open URL:', 'Not allowed to open url')
  })

  it('leaves the e-mail link to the host: no handler of its own', async () => {
    const host = installFakeHost({ linkOpen: () => null })
    const { wrapper } = await openLegal()
    const mail = wrapper.find('a[href^="mailto:"]')
    expect(mail.attributes('href')).toBe(`mailto:${mail.text()}`)

    expect(click(mail.element).defaultPrevented).toBe(false)
    await flushPromises()
    expect(host.callsOf('linkOpen')).toEqual([])
  })
})

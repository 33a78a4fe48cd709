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
  it('credits the five monograms it ships, in collection order, and claims no photograph', async () => {
    const { wrapper } = await openLegal()
    const credits = wrapper
      .findAll('.legal__credit')
      .map((item) => [item.find('strong').text(), item.findAll('a').map((link) => link.text())])
    expect(credits).toEqual(
      ['Stephen R. Covey', 'James Clear', 'Charles Duhigg', 'BJ Fogg', 'Carol S. Dweck'].map((who) => [
        who,
        ['CC0 1.0'],
      ]),
    )
    expect(wrapper.find('.legal__credit').text()).toBe('Stephen R. Covey: monogram by Ritmora Apps, CC0 1.0')
    expect(wrapper.text()).not.toMatch(/Wikimedia|photo by/i)
  })

  it('opens a credit licence link outside and keeps the page in place', async () => {
    const host = installFakeHost({ linkOpen: () => null })
    const { wrapper } = await openLegal()
    const link = wrapper.findAll('.legal__credit')[1]!.find('a').element as HTMLAnchorElement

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

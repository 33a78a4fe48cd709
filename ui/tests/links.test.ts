import { afterEach, describe, expect, it } from 'vitest'
import { openExternal } from '../services/links'
import { installFakeHost, uninstallFakeHost } from './fakeHost'

afterEach(uninstallFakeHost)

describe('openExternal', () => {
  it.each([
    { program: undefined, args: { url: 'https://example.com/book' } },
    { program: 'firefox', args: { url: 'https://example.com/book', program: 'firefox' } },
  ])('sends linkOpen with program $program', async ({ program, args }) => {
    const host = installFakeHost({ linkOpen: () => null })
    await openExternal('https://example.com/book', program)
    expect(host.calls).toEqual([{ cmd: 'linkOpen', args }])
  })

  it("rejects with the host's error", async () => {
    installFakeHost({ linkOpen: () => Promise.reject('Not allowed to open url file:///etc/passwd') })
    await expect(openExternal('file:///etc/passwd')).rejects.toBe('Not allowed to open url file:///etc/passwd')
  })

  it('rejects when the page runs without the host bridge', async () => {
    await expect(openExternal('https://example.com')).rejects.toThrow(/bridge/)
  })
})

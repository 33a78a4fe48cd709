import { afterEach, describe, expect, it, vi } from 'vitest'
import { notifyUser } from '../services/notify'
import { installFakeHost, installFakeNotification, uninstallFakeHost } from './fakeHost'

afterEach(() => {
  vi.unstubAllGlobals()
  uninstallFakeHost()
})

describe('notifyUser', () => {
  it.each([
    { case: 'granted', permission: 'granted', query: null, request: 'denied', asked: 0, shown: true },
    { case: 'undecided, host allows', permission: 'default', query: true, request: 'denied', asked: 0, shown: true },
    {
      case: 'undecided, host undecided, request granted',
      permission: 'default',
      query: null,
      request: 'granted',
      asked: 1,
      shown: true,
    },
    { case: 'denied, request granted', permission: 'denied', query: true, request: 'granted', asked: 1, shown: true },
    { case: 'denied, request denied', permission: 'denied', query: true, request: 'denied', asked: 1, shown: false },
  ] as const)('$case', async ({ permission, query, request, asked, shown }) => {
    const host = installFakeHost({ notificationPermissionQuery: () => query })
    const notices = installFakeNotification(permission, request)

    await notifyUser('Welcome back to Ritmora!')

    expect(host.callsOf('notificationPermissionQuery')).toHaveLength(permission === 'default' ? 1 : 0)
    expect(notices.permissionRequests).toBe(asked)
    expect(notices.shown).toEqual(
      shown ? [{ title: 'Ritmora', options: { title: 'Ritmora', body: 'Welcome back to Ritmora!' } }] : [],
    )
  })

  it.each([
    { case: 'the permission query fails', setup: () => installFakeHost({}) },
    {
      case: 'the permission request fails',
      setup: () => {
        installFakeHost({ notificationPermissionQuery: () => false })
        Notification.requestPermission = () => Promise.reject(new Error('refused'))
      },
    },
  ])('resolves without a notice when $case', async ({ setup }) => {
    const notices = installFakeNotification('default')
    setup()
    await expect(notifyUser('Welcome to Ritmora!')).resolves.toBeUndefined()
    expect(notices.shown).toEqual([])
  })
})

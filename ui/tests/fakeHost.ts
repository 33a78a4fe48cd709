import { vi } from 'vitest'

// A stand-in for the host bridge that records every call the page makes.
type Handler = (args: Record<string, unknown>) => unknown

interface HostCall {
  cmd: string
  args: Record<string, unknown>
}

export interface FakeHost {
  calls: HostCall[]
  // The arguments of each call as the text the host would receive.
  texts: string[]
  handlers: Record<string, Handler>
  callsOf(cmd: string): Record<string, unknown>[]
}

export function installFakeHost(handlers: Record<string, Handler> = {}): FakeHost {
  const host: FakeHost = {
    calls: [],
    texts: [],
    handlers,
    callsOf: (cmd) => host.calls.filter((call) => call.cmd === cmd).map((call) => call.args),
  }
  // Parsed from the text as the host does, so later mutations cannot leak into the record.
  const invokeJson = async (cmd: string, argsJson: string | readonly string[]) => {
    const json = typeof argsJson === 'string' ? argsJson : argsJson.join('')
    const args = JSON.parse(json) as Record<string, unknown>
    host.calls.push({ cmd, args })
    host.texts.push(json)
    const handler = host.handlers[cmd]
    if (!handler) throw `Command ${cmd} not allowed by ACL`
    return handler(args)
  }
  window.__RITMORA__ = {
    invoke: (cmd, args) => invokeJson(cmd, JSON.stringify(args)),
    invokeJson,
  }
  return host
}

// The host's key-value store for one file, answering as the store service does.
export function storeHandlers(contents: Record<string, unknown>): Record<string, Handler> {
  return {
    storeOpen: () => 7,
    storeGet: ({ key }) => {
      const present = Object.hasOwn(contents, key as string)
      return [present ? contents[key as string] : null, present]
    },
    storeSet: ({ key, value }) => {
      contents[key as string] = value
      return null
    },
  }
}

export function uninstallFakeHost(): void {
  delete window.__RITMORA__
}

// Lets pending promise chains and microtasks finish.
export function settle(): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, 0))
}

export interface FakeNotices {
  shown: { title: string; options: NotificationOptions & { title?: string } }[]
  permissionRequests: number
}

// The host injects its own Notification; this one records what would be shown.
export function installFakeNotification(
  permission: NotificationPermission,
  requestAnswer: NotificationPermission = 'denied',
): FakeNotices {
  const notices: FakeNotices = { shown: [], permissionRequests: 0 }
  class FakeNotification {
    static permission = permission
    static async requestPermission(): Promise<NotificationPermission> {
      notices.permissionRequests++
      return requestAnswer
    }
    constructor(title: string, options: NotificationOptions = {}) {
      notices.shown.push({ title, options })
    }
  }
  vi.stubGlobal('Notification', FakeNotification)
  return notices
}

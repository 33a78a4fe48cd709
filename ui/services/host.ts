type HostArgs = Record<string, unknown>

interface HostBridge {
  invoke(cmd: string, args: HostArgs): Promise<unknown>
  invokeJson(cmd: string, argsJson: string | readonly string[]): Promise<unknown>
}

declare global {
  interface Window {
    __RITMORA__?: HostBridge
  }
}

function bridgeFor(cmd: string): HostBridge {
  const bridge = window.__RITMORA__
  if (!bridge) throw new Error(`Host bridge is not available (${cmd})`)
  return bridge
}

// The host answers with plain JSON; callers state what they expect back.
export async function invoke<T = unknown>(cmd: string, args: HostArgs = {}): Promise<T> {
  return bridgeFor(cmd).invoke(cmd, args) as Promise<T>
}

/**
 * As invoke, with the arguments object already written as JSON text, which the host checks:
 * one string, or pieces that joined make it (a large text need then never be one string).
 */
export async function invokeJson<T = unknown>(cmd: string, argsJson: string | readonly string[]): Promise<T> {
  return bridgeFor(cmd).invokeJson(cmd, argsJson) as Promise<T>
}

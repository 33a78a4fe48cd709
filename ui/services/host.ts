type HostArgs = Record<string, unknown>

interface HostBridge {
  invoke(cmd: string, args: HostArgs): Promise<unknown>
}

declare global {
  interface Window {
    __RITMORA__?: HostBridge
  }
}

// The host answers with plain JSON; callers state what they expect back.
export function invoke<T = unknown>(cmd: string, args: HostArgs = {}): Promise<T> {
  const bridge = window.__RITMORA__
  if (!bridge) {
    return Promise.reject(new Error(`Host bridge is not available (${cmd})`))
  }
  return bridge.invoke(cmd, args) as Promise<T>
}

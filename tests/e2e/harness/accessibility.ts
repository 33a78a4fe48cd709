import { execFile, type ChildProcess } from 'node:child_process'
import { createInterface } from 'node:readline'
import { fileURLToPath } from 'node:url'
import { promisify } from 'node:util'
import { start, stop, waitFor, within } from './processes'

const run = promisify(execFile)
const REQUEST_MS = 20_000
const reader = fileURLToPath(new URL('./atspi.py', import.meta.url))

/** One object of the accessibility tree as AT-SPI gives it. */
export interface AccessibleNode {
  role: string
  name: string
  description?: string
  text?: string
  states?: string[]
  attributes?: Record<string, string>
  children?: AccessibleNode[]
}

export interface AccessibleEvent {
  type: string
  detail1: number
  source: AccessibleNode
  /** The object added or removed, or the inserted text. */
  data?: AccessibleNode | string
}

/** What a screen reader can read of the app: the web document's tree, its focus and its events. */
export interface AccessibilityReader {
  tree(): Promise<AccessibleNode>
  focused(): Promise<AccessibleNode | null>
  /** The events since the last call, oldest first. */
  events(): Promise<AccessibleEvent[]>
  /** The app's open dialog and alert windows, by role, name and description. */
  dialogs(): Promise<AccessibleNode[]>
  stop(): Promise<void>
}

/** Starts the accessibility bus on the desktop's session bus, as a desktop session would. */
export async function startAccessibilityBus(env: Record<string, string>): Promise<ChildProcess> {
  const launcher = start('/usr/libexec/at-spi-bus-launcher', ['--launch-immediately'], { env })
  await waitFor('the accessibility bus', 15_000, async () => {
    const { stdout } = await run(
      'gdbus',
      [
        'call',
        '--session',
        '--dest',
        'org.a11y.Bus',
        '--object-path',
        '/org/a11y/bus',
        '--method',
        'org.a11y.Bus.GetAddress',
      ],
      { env },
    ).catch(() => ({ stdout: '' }))
    return stdout.includes('unix:') ? true : undefined
  })
  return launcher
}

export async function startAccessibilityReader(env: Record<string, string>): Promise<AccessibilityReader> {
  const child = start('/usr/bin/python3', [reader], { env, stdio: ['pipe', 'pipe', 'inherit'] })
  const lines = createInterface({ input: child.stdout! })[Symbol.asyncIterator]()
  let queue = Promise.resolve<unknown>(undefined)

  const next = async (what: string): Promise<unknown> => {
    const { value, done } = await within(REQUEST_MS, what, lines.next())
    if (done) throw new Error(`the accessibility reader ended during ${what}`)
    const answer = JSON.parse(value) as { ok: true; value: unknown } | { ok: false; reason: string }
    if (!answer.ok) throw new Error(`${what}: ${answer.reason}`)
    return answer.value
  }
  // One request at a time: answers come back in the order asked.
  const request = <T>(cmd: string): Promise<T> => {
    const answer = queue.then(() => {
      child.stdin!.write(`${JSON.stringify({ cmd })}\n`)
      return next(cmd)
    })
    queue = answer.catch(() => undefined)
    return answer as Promise<T>
  }

  await next('start of the accessibility reader')
  return {
    tree: () => request('tree'),
    focused: () => request('focused'),
    events: () => request('events'),
    dialogs: () => request('dialogs'),
    stop: async () => {
      child.stdin!.end()
      await stop(child)
    },
  }
}

/** Every node of the tree, depth first, in reading order. */
export function* walk(node: AccessibleNode): Generator<AccessibleNode> {
  yield node
  for (const child of node.children ?? []) yield* walk(child)
}

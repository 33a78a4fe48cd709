import { spawn } from 'node:child_process'
import { mkdir, mkdtemp, readFile } from 'node:fs/promises'
import { connect } from 'node:net'
import { join } from 'node:path'
import { describe, expect, it } from 'vitest'
import { appBinary, appIdentifier } from './harness/app'
import { freePort, waitFor } from './harness/processes'
import { appForFile } from './harness/suite'

const { desktop, app } = appForFile()

describe('the main window', () => {
  it('is titled Ritmora and shows the page at 600 x 850', async () => {
    expect(await app.invoke('windowTitle')).toEqual({ ok: true, value: 'Ritmora' })
    expect(await app.execute('return [window.innerWidth, window.innerHeight]')).toEqual([600, 850])
  })

  it('shows the UI from the host origin', async () => {
    expect(await app.execute('return location.href')).toMatch(/^ritmora:\/\/localhost\/index\.html/)
    // The document names the view for assistive technology; the window keeps its own title.
    expect(await app.execute('return document.title')).toBe('Habit Board – Ritmora')
    expect(await app.invoke('windowTitle')).toEqual({ ok: true, value: 'Ritmora' })
  })

  it('serves the document, the main script, the stylesheet and a font with their types', async () => {
    const answers = await app.execute<{ name: string; status: number; type: string | null }[]>(`
      const sheet = document.querySelector('link[rel=stylesheet]').href
      const css = await (await fetch(sheet)).text()
      const font = new URL(css.match(/url\\(["']?([^"')]+\\.woff2)/)[1], sheet).href
      const files = {
        document: 'ritmora://localhost/',
        script: document.querySelector('script[type=module]').src,
        stylesheet: sheet,
        font,
      }
      return Promise.all(Object.entries(files).map(async ([name, url]) => {
        const answer = await fetch(url)
        return { name, status: answer.status, type: answer.headers.get('content-type') }
      }))
    `)
    expect(answers).toEqual([
      { name: 'document', status: 200, type: 'text/html' },
      { name: 'script', status: 200, type: 'text/javascript' },
      { name: 'stylesheet', status: 200, type: 'text/css' },
      { name: 'font', status: 200, type: 'application/font-woff' },
    ])
  })

  it('answers requests for malformed paths with the document and keeps serving', async () => {
    const answers = await app.execute<{ status: number; type: string | null; isDocument: boolean }[]>(`
      const document = await (await fetch('ritmora://localhost/index.html')).text()
      const paths = ['%zz', '%ff%fe', '../..', '%2e%2e/%2e%2e/etc/passwd', '%00', '%', 'a'.repeat(100000)]
      return Promise.all(paths.map(async (path) => {
        const answer = await fetch('ritmora://localhost/' + path)
        return { status: answer.status, type: answer.headers.get('content-type'), isDocument: (await answer.text()) === document }
      }))
    `)
    for (const answer of answers) expect(answer).toEqual({ status: 200, type: 'text/html', isDocument: true })
    expect(await app.invoke('windowTitle')).toEqual({ ok: true, value: 'Ritmora' })
  })

  it('ends the process with status 0 when it is closed', async () => {
    expect(await app.close()).toBe(0)
  })
})

interface PlainRun {
  dataDir: string
  signal(name: NodeJS.Signals): void
  ended: Promise<{ status: number | null; stderr: string }>
}

// Started as a person starts it: no WebDriver, no --automation, a home of its own.
async function startPlainly(env: Record<string, string | undefined>, args: string[] = []): Promise<PlainRun> {
  const home = await mkdtemp(join(desktop.root, 'plain-'))
  const dataHome = join(home, '.local/share')
  await mkdir(dataHome, { recursive: true })
  const child = spawn(appBinary, args, {
    env: { ...desktop.env, HOME: home, XDG_DATA_HOME: dataHome, XDG_RUNTIME_DIR: home, ...env },
    stdio: ['ignore', 'ignore', 'pipe'],
  })
  let stderr = ''
  child.stderr!.on('data', (chunk: Buffer) => (stderr += chunk.toString()))
  const ended = new Promise<{ status: number | null; stderr: string }>((resolve) =>
    child.once('close', (status) => resolve({ status, stderr })),
  )
  return { dataDir: join(dataHome, appIdentifier), signal: (name) => child.kill(name), ended }
}

const acceptsConnections = (port: number) =>
  new Promise<boolean>((resolve) => {
    const socket = connect(port, '127.0.0.1')
    socket.once('connect', () => (socket.destroy(), resolve(true)))
    socket.once('error', () => resolve(false))
  })

describe('a start without WebDriver', () => {
  it('ends with status 101 and one line on stderr when there is no display', async () => {
    const run = await startPlainly({ DISPLAY: undefined, WAYLAND_DISPLAY: undefined })
    const { status, stderr } = await run.ended
    expect(status).toBe(101)
    expect(stderr.endsWith('\n')).toBe(true)
    expect(stderr.trimEnd().split('\n')).toEqual([expect.stringContaining('display')])
  })

  it('ignores its arguments and the inspector variables, and ends with status 0 on SIGTERM', async () => {
    const [inspector, httpInspector] = [await freePort(), await freePort()]
    const run = await startPlainly(
      {
        WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${inspector}`,
        WEBKIT_INSPECTOR_HTTP_SERVER: `127.0.0.1:${httpInspector}`,
      },
      ['--inspect', 'store.bin'],
    )
    // The first start's writes reach the file only once the page runs and the bridge answers.
    const stored = await waitFor('store.bin', 30_000, () =>
      readFile(join(run.dataDir, 'store.bin'), 'utf8').then(
        (text) => JSON.parse(text),
        () => undefined,
      ),
    )
    expect(stored).toMatchObject({ habits: [] })
    expect(await acceptsConnections(inspector)).toBe(false)
    expect(await acceptsConnections(httpInspector)).toBe(false)

    run.signal('SIGTERM')
    expect(await run.ended).toEqual({ status: 0, stderr: '' })
  })
})

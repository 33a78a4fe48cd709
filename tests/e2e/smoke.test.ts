import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { launchApp, type AppSession } from './harness/app'
import { startDesktop, type Desktop } from './harness/desktop'

let desktop: Desktop
let app: AppSession

beforeAll(async () => {
  desktop = await startDesktop()
  app = await launchApp(desktop)
})

afterAll(async () => {
  await app?.dispose()
  await desktop?.stop()
})

describe('the main window', () => {
  it('is titled Ritmora and shows the page at 600 x 850', async () => {
    expect(await app.invoke('windowTitle')).toEqual({ ok: true, value: 'Ritmora' })
    expect(await app.execute('return [window.innerWidth, window.innerHeight]')).toEqual([600, 850])
  })

  it('shows the UI from the host origin', async () => {
    expect(await app.execute('return location.href')).toMatch(/^ritmora:\/\/localhost\/index\.html/)
    expect(await app.execute('return document.title')).toBe('Ritmora')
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

  it('ends the process with status 0 when it is closed', async () => {
    expect(await app.close()).toBe(0)
  })
})

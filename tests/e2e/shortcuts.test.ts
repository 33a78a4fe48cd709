import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest'
import { launchApp, type AppSession } from './harness/app'
import { startDesktop, type Desktop } from './harness/desktop'

let desktop: Desktop
let app: AppSession | undefined

beforeAll(async () => {
  desktop = await startDesktop()
})

afterEach(async () => {
  await app?.dispose()
  app = undefined
})

afterAll(async () => {
  await desktop?.stop()
})

describe('window shortcuts', () => {
  it.each([
    ['Ctrl+Q quits', 'ctrl+q'],
    ['Ctrl+W closes the window', 'ctrl+w'],
  ])('%s with status 0', async (_what, keys) => {
    app = await launchApp(desktop)
    await app.pressInWindow(keys)
    expect(await app.exitStatus()).toBe(0)
  })
})

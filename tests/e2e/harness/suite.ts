import { afterAll, afterEach, beforeAll } from 'vitest'
import { launchApp, type AppSession, type LaunchOptions } from './app'
import { startDesktop, type Desktop } from './desktop'

// Every file runs on a desktop of its own; these hooks start it and end it with its apps.

export interface Suite {
  desktop: Desktop
  /** The app launched last; ended after the file, or after each test with appPerTest. */
  app: AppSession
  /** Starts an app in place of the current one, which is disposed first. */
  launch(options?: LaunchOptions): Promise<AppSession>
}

/** One app for every test in the file, started once `ready` (if given) has passed. */
export function appForFile(options: LaunchOptions = {}, ready?: (app: AppSession) => Promise<unknown>): Suite {
  return register(async (launch) => {
    const app = await launch(options)
    await ready?.(app)
  }).suite
}

/** No app until a test launches one; each ends with its test. */
export function appPerTest(): Suite {
  const { suite, endApp } = register()
  afterEach(endApp)
  return suite
}

function register(first?: (launch: Suite['launch']) => Promise<void>) {
  let desktop: Desktop | undefined
  let app: AppSession | undefined
  const endApp = async () => {
    await app?.dispose()
    app = undefined
  }
  const launch = async (options: LaunchOptions = {}) => {
    await endApp()
    app = await launchApp(desktop!, options)
    return app
  }

  beforeAll(async () => {
    desktop = await startDesktop()
    await first?.(launch)
  })
  afterAll(async () => {
    await endApp()
    await desktop?.stop()
  })
  const suite: Suite = { desktop: live('desktop', () => desktop), app: live('app', () => app), launch }
  return { suite, endApp }
}

// Stands for whatever is current, so a file can name it before its hooks have run.
function live<T extends object>(what: string, current: () => T | undefined): T {
  return new Proxy({} as T, {
    get: (_, key) => {
      const target = current()
      if (!target) throw new Error(`no ${what} is running here`)
      return Reflect.get(target, key)
    },
  })
}

import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { launchApp, type AppSession } from './harness/app'
import { startDesktop, type Desktop } from './harness/desktop'
import { tour } from './support/tour'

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

describe('axe-core against WCAG 2.2 AA', () => {
  it.each(tour.map((stop) => [stop.name, stop] as const))('finds nothing on %s', async (_name, stop) => {
    await stop.reach(app)
    const { violations } = await app.axe()
    expect(violations.map(({ id, help, nodes }) => ({ id, help, nodes: nodes.map((node) => node.target.join(' ')) })))
      .toEqual([])
  })
})

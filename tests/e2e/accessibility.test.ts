import { describe, expect, it } from 'vitest'
import { appForFile } from './harness/suite'
import { tour } from './support/tour'

const { app } = appForFile()

describe('axe-core against WCAG 2.2 AA and its best practices', () => {
  it.each(tour.map((stop) => [stop.name, stop] as const))('finds nothing on %s', async (_name, stop) => {
    await stop.reach(app)
    const { violations } = await app.axe()
    expect(
      violations.map(({ id, help, nodes }) => ({ id, help, nodes: nodes.map((node) => node.target.join(' ')) })),
    ).toEqual([])
  })
})

import { mkdir, mkdtemp, rm } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import { join, resolve } from 'node:path'
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { appForFile } from './harness/suite'
import { pngSize } from './support/png'
import { tour } from './support/tour'

const { app } = appForFile({ compositing: true })
let folder: string

// Set RITMORA_SCREENSHOTS=docs/screenshots to refresh the pictures kept with the notes.
beforeAll(async () => {
  folder = process.env.RITMORA_SCREENSHOTS
    ? resolve(process.env.RITMORA_SCREENSHOTS)
    : await mkdtemp(join(tmpdir(), 'ritmora-shots-'))
  await mkdir(folder, { recursive: true })
})

afterAll(async () => {
  if (!process.env.RITMORA_SCREENSHOTS && folder) await rm(folder, { recursive: true, force: true })
})

// Each picture's steps: the stops before it that are not pictured, then its own.
const shots = tour.reduce<{ name: string; steps: typeof tour }[]>((list, stop, index) => {
  if (!stop.shot) return list
  const previous = list.length === 0 ? -1 : tour.findIndex((other) => other.name === list[list.length - 1]!.name)
  return [...list, { name: stop.name, steps: tour.slice(previous + 1, index + 1) }]
}, [])

describe('screenshots', () => {
  it.each(shots.map((shot) => [shot.name, shot] as const))('of %s fill the 600 x 850 window', async (name, shot) => {
    for (const step of shot.steps) await step.reach(app)
    const file = join(folder, `${name}.png`)
    await app.screenshot(file)
    expect(await pngSize(file)).toEqual([600, 850])
  })
})

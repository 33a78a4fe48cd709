import { mkdir, mkdtemp, rm } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import { join, resolve } from 'node:path'
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { appForFile } from './harness/suite'
import { readPng, type Picture } from './support/png'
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

// A blank or unpainted frame is one colour, or nearly: its share of the most common colour.
function backgroundShare(picture: Picture): number {
  const counts = new Map<string, number>()
  for (let y = 0; y < picture.height; y += 2)
    for (let x = 0; x < picture.width; x += 2) {
      const colour = picture.colourAt(x, y)
      counts.set(colour, (counts.get(colour) ?? 0) + 1)
    }
  const sampled = Math.ceil(picture.height / 2) * Math.ceil(picture.width / 2)
  return Math.max(...counts.values()) / sampled
}

describe('screenshots', () => {
  it.each(shots.map((shot) => [shot.name, shot] as const))(
    'of %s fill the 600 x 850 window with the view',
    async (name, shot) => {
      for (const step of shot.steps) await step.reach(app)
      const file = join(folder, `${name}.png`)
      await app.screenshot(file)
      const picture = await readPng(file)
      expect([picture.width, picture.height]).toEqual([600, 850])
      // The sparest views are about 86% background; the bar alone on a blank page is over 93%.
      expect(backgroundShare(picture)).toBeLessThan(0.92)
    },
  )
})

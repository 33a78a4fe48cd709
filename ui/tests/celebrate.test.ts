import { readFileSync } from 'node:fs'
import { join } from 'node:path'
import confetti from 'canvas-confetti'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { celebrate } from '../views/celebrate'

vi.mock('canvas-confetti', () => ({ default: { create: vi.fn() } }))

let finishAnimation: () => void
let animation: Promise<void> | null = null
const fire = vi.fn()

// Like the library: a burst fired while one is playing joins it and shares its promise.
function fakeFire(): Promise<void> {
  animation ??= new Promise<void>((resolve) => {
    finishAnimation = () => {
      animation = null
      resolve()
    }
  })
  return animation
}

function rowAt(top: number, height: number): Element {
  const row = document.createElement('label')
  row.getBoundingClientRect = () => ({ top, height }) as DOMRect
  return row
}

function canvases(): HTMLCanvasElement[] {
  return Array.from(document.querySelectorAll('canvas'))
}

async function endAnimation(): Promise<void> {
  finishAnimation()
  await Promise.resolve()
  await Promise.resolve()
}

// The page's stylesheet, whose colour tokens the pieces take.
const tokenSheet = document.createElement('style')
tokenSheet.textContent = readFileSync(join(import.meta.dirname, '../styles/tokens.css'), 'utf8')
document.head.appendChild(tokenSheet)

beforeEach(() => {
  fire.mockReset()
  fire.mockImplementation(fakeFire)
  vi.mocked(confetti.create).mockReset()
  vi.mocked(confetti.create).mockReturnValue(fire as unknown as confetti.CreateTypes)
  vi.stubGlobal('innerHeight', 800)
})

afterEach(async () => {
  if (canvases().length > 0) await endAnimation()
  vi.unstubAllGlobals()
})

describe('celebrate', () => {
  it.each([
    ['a row at the top', rowAt(300, 100), 350 / 800],
    ['a row near the bottom', rowAt(700, 60), 730 / 800],
    ['no row', null, 0.5],
  ])('bursts from the middle of %s', (_case, row, originY) => {
    celebrate(row, false)
    expect(fire).toHaveBeenCalledWith(expect.objectContaining({ origin: { x: 0.5, y: originY } }))
  })

  it('gives the last open habit a bigger burst, in colours the page defines', () => {
    celebrate(null, false)
    celebrate(null, true)
    const [other, last] = fire.mock.calls.map(([options]) => options as confetti.Options)
    expect(last!.particleCount).toBeGreaterThan(other!.particleCount!)
    expect(last!.spread).toBeGreaterThan(other!.spread!)
    // A misnamed token would hand the library empty strings.
    for (const options of [other!, last!]) {
      expect(options.colors).toEqual([
        expect.stringMatching(/^#[0-9a-f]{6}$/i),
        expect.stringMatching(/^#[0-9a-f]{6}$/i),
        expect.stringMatching(/^#[0-9a-f]{6}$/i),
      ])
      expect(options.disableForReducedMotion).toBe(true)
    }
  })

  it('draws on its own full-window canvas, which later bursts join and which goes when the pieces are gone', async () => {
    celebrate(null, false)
    const [canvas] = canvases()
    expect(canvas).toBeDefined()
    expect(confetti.create).toHaveBeenCalledWith(canvas, { useWorker: false, resize: true })
    const { position, width, height, zIndex, pointerEvents } = canvas!.style
    expect({ position, width, height, zIndex, pointerEvents }).toEqual({
      position: 'fixed',
      width: '100%',
      height: '100%',
      zIndex: '100',
      pointerEvents: 'none',
    })

    celebrate(null, true)
    expect(confetti.create).toHaveBeenCalledTimes(1)
    expect(fire).toHaveBeenCalledTimes(2)
    expect(canvases()).toHaveLength(1)

    await endAnimation()
    expect(canvases()).toHaveLength(0)

    celebrate(null, false)
    expect(confetti.create).toHaveBeenCalledTimes(2)
    expect(canvases()).toHaveLength(1)
  })

  it('draws nothing and creates no canvas when reduced motion is asked for', () => {
    vi.stubGlobal('matchMedia', (query: string) => ({ matches: query.includes('prefers-reduced-motion') }))
    celebrate(rowAt(0, 10), true)
    expect(confetti.create).not.toHaveBeenCalled()
    expect(canvases()).toHaveLength(0)
  })
})

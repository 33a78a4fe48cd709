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
    ['another habit stays open', rowAt(300, 100), false, 80, 60, 350 / 800],
    ['the last open habit', rowAt(700, 60), true, 160, 100, 730 / 800],
    ['no row was found', null, false, 80, 60, 0.5],
  ])('when %s it fires the matching settings', (_case, row, lastOpen, particleCount, spread, originY) => {
    celebrate(row, lastOpen)
    expect(fire).toHaveBeenCalledWith({
      particleCount,
      spread,
      origin: { x: 0.5, y: originY },
      colors: ['#ffd200', '#111111', '#4a4a4a'],
      startVelocity: 45,
      decay: 0.9,
      gravity: 1,
      drift: 0,
      ticks: 200,
      shapes: ['square', 'circle'],
      scalar: 1,
      angle: 90,
      disableForReducedMotion: true,
    })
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

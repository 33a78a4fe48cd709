import confetti from 'canvas-confetti'

// The pieces wear the page's own colours, read from its design tokens.
const PIECE_COLOR_TOKENS = ['--sign', '--ink', '--ink-2']

function pieceColors(): string[] {
  const style = getComputedStyle(document.documentElement)
  return PIECE_COLOR_TOKENS.map((token) => style.getPropertyValue(token).trim())
}

interface Animation {
  canvas: HTMLCanvasElement
  fire: confetti.CreateTypes
}

// Bursts that start while one is playing join its canvas instead of stacking new ones.
let running: Animation | null = null

function prefersReducedMotion(): boolean {
  return window.matchMedia?.('(prefers-reduced-motion: reduce)').matches ?? false
}

function startAnimation(): Animation {
  const canvas = document.createElement('canvas')
  canvas.setAttribute('aria-hidden', 'true')
  // A canvas keeps its intrinsic 300x150 unless sized; the library then sizes its pixels to this box.
  Object.assign(canvas.style, {
    position: 'fixed',
    inset: '0',
    width: '100%',
    height: '100%',
    zIndex: '100',
    pointerEvents: 'none',
  })
  document.body.appendChild(canvas)
  return { canvas, fire: confetti.create(canvas, { useWorker: false, resize: true }) }
}

/** Plays the tick-off burst at the height of the given row; the last open habit gets a bigger one. */
export function celebrate(row: Element | null, lastOpen: boolean): void {
  if (prefersReducedMotion()) return
  const rect = row?.getBoundingClientRect()
  const originY = rect ? (rect.top + rect.height / 2) / window.innerHeight : 0.5
  const joining = running !== null
  const animation = running ?? startAnimation()
  running = animation
  const finished = animation.fire({
    particleCount: lastOpen ? 160 : 80,
    spread: lastOpen ? 100 : 60,
    origin: { x: 0.5, y: originY },
    colors: pieceColors(),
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
  if (joining) return
  void Promise.resolve(finished).then(() => {
    animation.canvas.remove()
    if (running === animation) running = null
  })
}

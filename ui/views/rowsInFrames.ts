import { computed, onBeforeUnmount, onMounted, ref, watch, type ComputedRef } from 'vue'

// More than a screenful of any view's rows, and few enough to build within one frame.
export const ROWS_PER_FRAME = 12

export interface RowsInFrames<T> {
  /** The rows to render now. */
  shown: ComputedRef<readonly T[]>
  /** Renders every row at once, for a step that must reach a row not yet shown. */
  showAll(): void
}

/**
 * The part of a long list a view renders: the first ROWS_PER_FRAME rows in its first frame and
 * as many more in each frame after, until all are shown; from then on the whole list. Opening
 * a view so costs the same with three hundred rows as with twenty.
 */
export function useRowsInFrames<T>(rows: () => readonly T[]): RowsInFrames<T> {
  const limit = ref(ROWS_PER_FRAME)
  const complete = ref(false)
  let frame = 0

  const showAll = () => {
    cancelAnimationFrame(frame)
    frame = 0
    complete.value = true
  }
  const grow = () => {
    frame = 0
    limit.value += ROWS_PER_FRAME
    if (limit.value >= rows().length) showAll()
    else frame = requestAnimationFrame(grow)
  }
  // Rows that arrive after mounting (a store still loading) are staged from their arrival on.
  const start = () => {
    if (complete.value || frame !== 0) return
    const count = rows().length
    if (count > limit.value) frame = requestAnimationFrame(grow)
    else if (count > 0) complete.value = true
  }
  onMounted(start)
  watch(() => rows().length, start)
  onBeforeUnmount(() => cancelAnimationFrame(frame))

  return { shown: computed(() => (complete.value ? rows() : rows().slice(0, limit.value))), showAll }
}

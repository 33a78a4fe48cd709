import { computed, onBeforeUnmount, onMounted, ref, type ComputedRef } from 'vue'

// More than a screenful of any view's rows, and few enough to build within one frame.
export const ROWS_PER_FRAME = 12

/**
 * The part of a long list a view renders: the first ROWS_PER_FRAME rows in its first frame and
 * as many more in each frame after, until all are shown; from then on the whole list. Opening
 * a view so costs the same with three hundred rows as with twenty.
 */
export function useRowsInFrames<T>(rows: () => readonly T[]): ComputedRef<readonly T[]> {
  const limit = ref(ROWS_PER_FRAME)
  const complete = ref(false)
  let frame = 0

  const grow = () => {
    limit.value += ROWS_PER_FRAME
    if (limit.value >= rows().length) complete.value = true
    else frame = requestAnimationFrame(grow)
  }
  onMounted(() => {
    if (rows().length > limit.value) frame = requestAnimationFrame(grow)
    else complete.value = true
  })
  onBeforeUnmount(() => cancelAnimationFrame(frame))

  return computed(() => (complete.value ? rows() : rows().slice(0, limit.value)))
}

import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import type { Component } from 'vue'
import { createMemoryHistory, type Router } from 'vue-router'
import type { HabitRecord } from '../core/habit'
import { useMyHabitStore } from '../core/myHabit'
import { createAppRouter } from '../views/router'

let counter = 0

/** A stored record with a predictable id; tests pass only what they care about. */
export function habitRecord(fields: Partial<HabitRecord> = {}): HabitRecord {
  counter += 1
  return { name: `Habit ${counter}`, description: '', isImportant: false, id: `id-${counter}`, log: [], ...fields }
}

export interface MountedView {
  wrapper: VueWrapper
  router: Router
  store: ReturnType<typeof useMyHabitStore>
}

/** Mounts a component with a fresh store holding `habits` and the app's router at `path`. */
export async function mountView(
  component: Component,
  { habits = [], path = '/' }: { habits?: HabitRecord[]; path?: string } = {},
): Promise<MountedView> {
  const pinia = createPinia()
  setActivePinia(pinia)
  const store = useMyHabitStore()
  store.habits = habits
  const router = createAppRouter(createMemoryHistory())
  await router.push(path)
  const wrapper = mount(component, { global: { plugins: [router, pinia] }, attachTo: document.body })
  await flushPromises()
  return { wrapper, router, store }
}

import {
  createRouter,
  createWebHashHistory,
  type RouteLocationNormalized,
  type RouteLocationRaw,
  type RouteRecordRaw,
  type Router,
  type RouterHistory,
} from 'vue-router'
import { useMyHabitStore } from '../core/myHabit'

declare module 'vue-router' {
  interface RouteMeta {
    requiresHabits?: boolean
  }
}

export const routes: readonly RouteRecordRaw[] = [
  { name: 'home', path: '/', component: () => import('./Home.vue') },
  { name: 'add', path: '/add', component: () => import('./Add.vue') },
  { name: 'edit', path: '/edit/:id', component: () => import('./Edit.vue') },
  { name: 'import', path: '/import', component: () => import('./Import.vue') },
  { name: 'about', path: '/about', component: () => import('./About.vue') },
  { name: 'list', path: '/list', component: () => import('./List.vue'), meta: { requiresHabits: true } },
  { name: 'legal', path: '/legal', component: () => import('./Legal.vue') },
  {
    name: 'analytics',
    path: '/analytics',
    component: () => import('./Analytics.vue'),
    meta: { requiresHabits: true },
  },
]

// Acts only when a navigation happens; a view already open stays even if the collection empties.
export function habitGuard(to: RouteLocationNormalized): true | RouteLocationRaw {
  if (!to.meta.requiresHabits) return true
  return useMyHabitStore().habitCount > 0 ? true : { name: 'home' }
}

export function createAppRouter(history: RouterHistory = createWebHashHistory()): Router {
  const router = createRouter({
    history,
    routes: [...routes],
    // Every view starts at its top, as a new page would; the back button restores the old place.
    scrollBehavior: (_to, _from, savedPosition) => savedPosition ?? { top: 0 },
  })
  router.beforeEach(habitGuard)
  return router
}

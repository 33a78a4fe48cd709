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
import type { IconName } from './iconPaths'

export interface MenuPlacement {
  /** Place in the navigation menu, from the top. */
  position: number
  label: string
  icon: IconName
}

declare module 'vue-router' {
  interface RouteMeta {
    /** The top bar's title. */
    title?: string
    /** Redirected to the board while the collection is empty; the menu disables its entry. */
    requiresHabits?: boolean
    menu?: MenuPlacement
    /** The view has its own main heading; otherwise the bar's title is the page's heading. */
    ownHeading?: boolean
  }
}

export const APP_NAME = 'Ritmora'

export const routes: readonly RouteRecordRaw[] = [
  {
    name: 'home',
    path: '/',
    component: () => import('./Home.vue'),
    meta: { title: APP_NAME, ownHeading: true, menu: { position: 1, label: 'Habit Board', icon: 'today' } },
  },
  { name: 'add', path: '/add', component: () => import('./Add.vue'), meta: { title: 'Add Habit' } },
  { name: 'edit', path: '/edit/:id', component: () => import('./Edit.vue'), meta: { title: 'Edit Habit' } },
  { name: 'import', path: '/import', component: () => import('./Import.vue'), meta: { title: 'Import Habits' } },
  {
    name: 'about',
    path: '/about',
    component: () => import('./About.vue'),
    meta: { title: 'About', menu: { position: 4, label: 'About', icon: 'info' } },
  },
  {
    name: 'list',
    path: '/list',
    component: () => import('./List.vue'),
    meta: { title: 'Settings', requiresHabits: true, menu: { position: 3, label: 'Settings', icon: 'list' } },
  },
  {
    name: 'legal',
    path: '/legal',
    component: () => import('./Legal.vue'),
    meta: { title: 'Legal', ownHeading: true, menu: { position: 5, label: 'Legal', icon: 'document' } },
  },
  {
    name: 'analytics',
    path: '/analytics',
    component: () => import('./Analytics.vue'),
    meta: { title: 'Analytics', requiresHabits: true, menu: { position: 2, label: 'Analytics', icon: 'chart' } },
  },
]

export interface MenuEntry extends MenuPlacement {
  name: string
  needsHabits: boolean
}

export const menuEntries: readonly MenuEntry[] = routes
  .flatMap(({ name, meta }) =>
    meta?.menu ? [{ ...meta.menu, name: String(name), needsHabits: meta.requiresHabits === true }] : [],
  )
  .sort((a, b) => a.position - b.position)

/** The window's document title for a route: the view's name, then the app's. */
export function documentTitle(route: RouteLocationNormalized): string {
  const view = route.meta.menu?.label ?? route.meta.title
  return view ? `${view} – ${APP_NAME}` : APP_NAME
}

// Acts only when a navigation happens; a view already open stays even if the collection empties.
export function habitGuard(to: RouteLocationNormalized): true | RouteLocationRaw {
  if (!to.meta.requiresHabits) return true
  return useMyHabitStore().habitCount > 0 ? true : { name: 'home' }
}

/**
 * Resolves with `position` once the page reaches down to it or has stopped growing: the views
 * build long lists over several frames, and a place kept for a step back lies in their rows.
 */
export function whenReachable<Position extends { top: number }>(position: Position): Promise<Position> {
  return new Promise((resolve) => {
    let lastHeight = -1
    const check = () => {
      const height = document.documentElement.scrollHeight
      if (height - window.innerHeight >= position.top || height === lastHeight) resolve(position)
      else {
        lastHeight = height
        requestAnimationFrame(check)
      }
    }
    check()
  })
}

export function createAppRouter(history: RouterHistory = createWebHashHistory()): Router {
  const router = createRouter({
    history,
    routes: [...routes],
    // Every view starts at its top, as a new page would; the back button restores the old place.
    scrollBehavior: (_to, _from, savedPosition) => (savedPosition ? whenReachable(savedPosition) : { top: 0 }),
  })
  router.beforeEach(habitGuard)
  return router
}

import { createApp } from 'vue'
import { createPinia } from 'pinia'
import './styles/index.css'
import App from './views/App.vue'
import { createAppRouter } from './views/router'
import { useMyHabitStore } from './core/myHabit'
import { createPersistence } from './core/persistence'

// A host that never answers must not leave the window blank for good.
const MOUNT_WAIT_LIMIT_MS = 3000

const pinia = createPinia()
// The store comes first: installing the router starts a navigation, and its guard reads the store.
const app = createApp(App).use(pinia).use(createAppRouter())
// Mounted once the stored habits are in, so the board's first paint already holds them instead
// of flashing its empty state; until then the window shows the page's background.
const loaded = createPersistence(useMyHabitStore(pinia)).initPersistence()
const waitLimit = new Promise<void>((resolve) => setTimeout(resolve, MOUNT_WAIT_LIMIT_MS))
void Promise.race([loaded, waitLimit]).then(() => app.mount('#app'))

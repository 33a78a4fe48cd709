import { createApp } from 'vue'
import { createPinia } from 'pinia'
import './styles/index.css'
import App from './views/App.vue'
import { createAppRouter } from './views/router'
import { useMyHabitStore } from './core/myHabit'
import { createPersistence } from './core/persistence'

const pinia = createPinia()
// The store comes first: installing the router starts a navigation, and its guard reads the store.
createApp(App).use(pinia).use(createAppRouter()).mount('#app')
// Started, not awaited: the board shows its empty state until the stored habits arrive.
void createPersistence(useMyHabitStore(pinia)).initPersistence()

import { createApp } from 'vue'
import { createPinia } from 'pinia'
import './styles/index.css'
import App from './views/App.vue'
import { createAppRouter } from './views/router'
import { initPersistence } from './core/persistence'

// The store comes first: installing the router starts a navigation, and its guard reads the store.
createApp(App).use(createPinia()).use(createAppRouter()).mount('#app')
// Started, not awaited: the board shows its empty state until the stored habits arrive.
void initPersistence()

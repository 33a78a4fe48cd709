import { createApp } from 'vue'
import { createPinia } from 'pinia'
import './styles/index.css'
import App from './views/App.vue'
import { createAppRouter } from './views/router'
import { initPersistence } from './core/persistence'

const router = createAppRouter()
createApp(App).use(router).use(createPinia()).mount('#app')
// Started, not awaited: the board shows its empty state until the stored habits arrive.
void initPersistence()

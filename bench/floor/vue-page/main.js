// The framework alone: the Vue runtime mounting one empty component, which paints the floor's
// colour once it has rendered. vue.js is the runtime's browser build, copied beside this file.
import { createApp, h } from './vue.js'

createApp({ render: () => h('div', { style: 'background: #1e90c8; height: 100vh' }) }).mount('#app')

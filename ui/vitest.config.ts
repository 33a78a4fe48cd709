import { defineConfig, mergeConfig } from 'vitest/config'
import viteConfig from './vite.config'

// The UI's unit tests, over the build's own settings; kept apart so that building the UI
// needs no test library.
export default mergeConfig(
  viteConfig,
  defineConfig({
    test: {
      environment: 'happy-dom',
      // A link click that no handler takes must not make the test window load an address.
      environmentOptions: {
        happyDOM: { settings: { navigation: { disableMainFrameNavigation: true, disableChildPageNavigation: true } } },
      },
      include: ['tests/**/*.test.ts'],
    },
  }),
)

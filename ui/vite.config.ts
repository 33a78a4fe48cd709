import { fileURLToPath } from 'node:url'
import { defineConfig } from 'vitest/config'
import vue from '@vitejs/plugin-vue'

const uiRoot = fileURLToPath(new URL('.', import.meta.url))

export default defineConfig({
  root: uiRoot,
  base: '/',
  plugins: [vue()],
  server: { port: 1420, strictPort: true },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    cssCodeSplit: false,
    // Photos and fonts stay files: the host serves them from its asset table.
    assetsInlineLimit: 0,
    target: 'es2022',
    rollupOptions: {
      output: {
        // The dialog and the new-habit buttons travel with the Button chunk, which every view
        // that shows them preloads already.
        codeSplitting: {
          includeDependenciesRecursively: false,
          groups: [{ name: 'Button', test: /\/views\/(Button|ModalDialog|NewHabitButtons)\.vue/ }],
        },
        // The one stylesheet is named after the entry it belongs to, and the font files
        // after their subset alone: the weight axis is in every file, so it says nothing.
        assetFileNames: (asset) => {
          const name = asset.names[0] ?? ''
          if (name.endsWith('.css')) return 'assets/index-[hash][extname]'
          if (name.endsWith('.woff2'))
            return `assets/${name.replace('-wght-normal', '').replace(/\.woff2$/, '')}-[hash][extname]`
          return 'assets/[name]-[hash][extname]'
        },
      },
    },
  },
  test: {
    environment: 'happy-dom',
    // A link click that no handler takes must not make the test window load an address.
    environmentOptions: {
      happyDOM: { settings: { navigation: { disableMainFrameNavigation: true, disableChildPageNavigation: true } } },
    },
    include: ['tests/**/*.test.ts'],
  },
})

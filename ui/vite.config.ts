import { fileURLToPath } from 'node:url'
import { defineConfig } from 'vite'
import type { HtmlTagDescriptor, Plugin } from 'vite'
import vue from '@vitejs/plugin-vue'

const uiRoot = fileURLToPath(new URL('.', import.meta.url))

// Every start shows the board: its chunk, the chunks it imports and the font of its text are
// asked for beside the entry instead of one round trip after another once the entry has run.
function preloadBoard(): Plugin {
  return {
    name: 'preload-board',
    apply: 'build',
    transformIndexHtml: {
      order: 'post',
      handler(_html, { bundle }) {
        if (!bundle) return []
        const files = Object.values(bundle)
        const board = files.find((file) => file.type === 'chunk' && file.facadeModuleId?.endsWith('/views/Home.vue'))
        const font = files.find(
          (file) => file.type === 'asset' && /\/atkinson-hyperlegible-next-latin-[^/]*\.woff2$/.test(file.fileName),
        )
        if (board?.type !== 'chunk' || !font) throw new Error('the board chunk or its font is missing from the build')
        const entry = files.find((file) => file.type === 'chunk' && file.isEntry)?.fileName
        const modules = [board.fileName, ...board.imports.filter((name) => name !== entry)]
        const tags: HtmlTagDescriptor[] = modules.map((name) => ({
          tag: 'link',
          attrs: { rel: 'modulepreload', crossorigin: true, href: `/${name}` },
          injectTo: 'head',
        }))
        tags.push({
          tag: 'link',
          attrs: { rel: 'preload', as: 'font', type: 'font/woff2', crossorigin: true, href: `/${font.fileName}` },
          injectTo: 'head',
        })
        return tags
      },
    },
  }
}

export default defineConfig({
  root: uiRoot,
  base: '/',
  plugins: [vue(), preloadBoard()],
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
        // The dialog, the new-habit buttons and the staging of long lists travel with the
        // Button chunk, which every view that uses them preloads already.
        codeSplitting: {
          includeDependenciesRecursively: false,
          groups: [{ name: 'Button', test: /\/views\/((Button|ModalDialog|NewHabitButtons)\.vue|rowsInFrames\.ts)/ }],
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
})

import { fileURLToPath } from 'node:url'
import { defineConfig } from 'vitest/config'

// The developer scripts under scripts/, run against stand-ins for the commands they call.
export default defineConfig({
  root: fileURLToPath(new URL('../..', import.meta.url)),
  test: {
    environment: 'node',
    include: ['tests/scripts/**/*.test.ts'],
    testTimeout: 30_000,
  },
})

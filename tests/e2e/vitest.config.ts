import { availableParallelism } from 'node:os'
import { fileURLToPath } from 'node:url'
import { defineConfig } from 'vitest/config'

// The real binary under a private display and bus. Each file brings its own display, bus and
// ports, so files run side by side: RITMORA_E2E_JOBS at once (default: up to four).
const jobs = Number(process.env.RITMORA_E2E_JOBS) || Math.min(4, availableParallelism())

export default defineConfig({
  root: fileURLToPath(new URL('../..', import.meta.url)),
  test: {
    environment: 'node',
    include: ['tests/e2e/**/*.test.ts'],
    maxWorkers: jobs,
    sequence: { concurrent: false },
    testTimeout: 90_000,
    hookTimeout: 120_000,
    teardownTimeout: 30_000,
  },
})

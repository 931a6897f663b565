import { defineConfig } from 'vitest/config';
import { pageMessages } from './vitest.config';

// Benchmarks of the real program in its real window (bench/window.sh): run like the end-to-end tests, by
// scripts/e2e.sh, but never as part of them. They print figures and never fail on a time.
export default defineConfig({
  plugins: [pageMessages()],
  test: {
    include: ['e2e/bench/**/*.bench.ts'],
    environment: 'node',
    fileParallelism: false,
    testTimeout: 1_800_000,
    hookTimeout: 120_000,
  },
});

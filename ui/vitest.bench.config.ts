import { defineConfig } from 'vitest/config';
import { pageMessages } from './vitest.config';

// The page's benchmarks (npm run bench): they print figures and never fail on a time, so they stay out
// of the test run (vitest.config.ts includes src/ only).
export default defineConfig({
  oxc: { jsx: { runtime: 'automatic', importSource: 'preact' } },
  plugins: [pageMessages()],
  test: {
    include: ['bench/**/*.bench.tsx'],
    environment: 'node',
    testTimeout: 1_800_000,
    hookTimeout: 60_000,
  },
});

import { defineConfig } from 'vitest/config';
import { pageMessages } from './vitest.config';

// End-to-end tests of the real program in its real window. scripts/e2e.sh runs them inside a private mount
// namespace and a virtual display. One program runs at a time: the files run one after another.
// The tests share the page's texts (src/texts), which need the page's generated message modules.
export default defineConfig({
  plugins: [pageMessages()],
  test: {
    include: ['e2e/**/*.test.ts'],
    environment: 'node',
    fileParallelism: false,
    testTimeout: 60_000,
    hookTimeout: 120_000,
  },
});

import { defineConfig } from 'vitest/config';

// Unit and component tests of the page. The end-to-end tests of the real program have their own
// configuration (vitest.e2e.config.ts), since they need the built executable and a display.
export default defineConfig({
  oxc: { jsx: { runtime: 'automatic', importSource: 'preact' } },
  test: {
    include: ['src/**/*.test.ts', 'src/**/*.test.tsx'],
    environment: 'node',
  },
});

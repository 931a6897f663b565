import { defineConfig, type Plugin } from 'vitest/config';
import { pageModules } from '../tools/i18n/page-messages.mjs';

// The page's generated message modules (src/i18n), made from its sources as the build makes them.
export function pageMessages(): Plugin {
  const load = pageModules();
  return {
    name: 'page-messages',
    resolveId: (id) => (id.startsWith('virtual:catalogue') ? `\0${id}` : null),
    load: (id) => (id.startsWith('\0virtual:') ? load(id.slice(1)) : null),
  };
}

// Unit and component tests of the page. The end-to-end tests of the real program have their own
// configuration (vitest.e2e.config.ts), since they need the built executable and a display.
export default defineConfig({
  oxc: { jsx: { runtime: 'automatic', importSource: 'preact' } },
  plugins: [pageMessages()],
  test: {
    include: ['src/**/*.test.ts', 'src/**/*.test.tsx'],
    environment: 'node',
  },
});

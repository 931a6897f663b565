// Views show whichever device they are given: its settings, their texts and its defaults come from the
// device module (the form's prop, the device context), never from the catalogue of the built-in one.
import { readdirSync, readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { expect, it } from 'vitest';

const folder = fileURLToPath(new URL('.', import.meta.url));

/** The names a file imports from the model, and the model paths it imports from. */
function modelImports(source: string): { names: string[]; paths: string[] } {
  const names: string[] = [];
  const paths: string[] = [];
  for (const [, list, path] of source.matchAll(
    /import\s+(?:type\s+)?\{([^}]*)\}\s+from\s+'([^']+)'/g,
  )) {
    if (!path!.startsWith('../model')) continue;
    paths.push(path!);
    for (const name of list!.split(',')) {
      const bare = name.trim().replace(/^type\s+/, '');
      if (bare) names.push(bare);
    }
  }
  return { names, paths };
}

// The device's own facts; what describes a device belongs to its module.
const deviceFacts = [
  'settingGroups',
  'settingKeys',
  'fieldTexts',
  'fieldTextsFor',
  'defaultModel',
  'getDefaultModel',
  'isSettingKey',
  'getDeviceModule',
  'shippedDevices',
];
// The two contexts give a view drawn alone (its own test) the built-in device.
const providers = ['deviceContext.ts', 'textsContext.ts'];

it('takes no view its device from the catalogue', () => {
  const views = readdirSync(folder).filter(
    (name) => /\.tsx?$/.test(name) && !/\.test\.tsx?$/.test(name) && !providers.includes(name),
  );
  expect(views.length).toBeGreaterThan(20);
  const found = views.flatMap((name) => {
    const { names, paths } = modelImports(readFileSync(folder + name, 'utf8'));
    return [
      ...paths.filter((path) => path !== '../model').map((path) => `${name}: ${path}`),
      ...names.filter((imported) => deviceFacts.includes(imported)).map((n) => `${name}: ${n}`),
    ];
  });
  expect(found).toEqual([]);
});

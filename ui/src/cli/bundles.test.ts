// The command line's scripts as the program evaluates them: each built as the page build writes it,
// run in a fresh context with a stand-in for the program's host, told the user's language first.
import { build } from 'esbuild';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { runInNewContext } from 'node:vm';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { buildModelBundle } from '../../build.mjs';
import { compileCatalogue, pageTranslations } from '../../../tools/i18n/page-messages.mjs';

const folder = mkdtempSync(join(tmpdir(), 'veltrana-bundles-'));
const scripts: Record<string, string> = {};

beforeAll(async () => {
  const bundles: [string, string, 'esm' | 'iife'][] = [
    ['src/cli/textModelEntry.ts', 'text-model.js', 'esm'],
    ['src/cli/modelEntry.ts', 'model.js', 'iife'],
    ['src/cli/tracksEntry.ts', 'tracks.js', 'esm'],
  ];
  for (const [entry, name, format] of bundles) {
    await buildModelBundle(build, entry, join(folder, name), format);
    scripts[name] = readFileSync(join(folder, name), 'utf8');
  }
}, 60_000);
afterAll(() => rmSync(folder, { recursive: true, force: true }));

async function catalogue(language: string): Promise<object> {
  const po = readFileSync(new URL(`./fixtures/${language}.po`, import.meta.url), 'utf8');
  return compileCatalogue(await pageTranslations(po));
}

interface Script {
  useLanguage(tags: string[], catalogue: object | null): void;
  [call: string]: (...texts: never[]) => string | void;
}

/**
 * `name` evaluated alone, as the program does, with its host's local time: the program writes a moment
 * in its zone with the offset last ("2027-01-02 23:14:42 +0100"); here the zone is UTC+01:00.
 */
function load(name: string, tags: string[], messages: object | null): Script {
  const localTime = (seconds: number) => {
    const shifted = new Date((seconds + 3600) * 1000).toISOString();
    return `${shifted.slice(0, 10)} ${shifted.slice(11, 19)} +0100`;
  };
  const context: Record<string, unknown> = { veltranaHost: { localTime } };
  runInNewContext(scripts[name], context);
  const script = context.veltranaModel as Script;
  script.useLanguage(tags, messages);
  return script;
}

const invalid = '[SETTINGS]\nTimeZone=+01:70\nBogus=1\nLogMode=5S\nnot a line\n';

describe('the text model', () => {
  it('says a check’s findings in the language it is handed', async () => {
    const model = load('text-model.js', ['de-DE', 'en'], await catalogue('de'));
    expect(model.selectDevice('r7350' as never)).toBe('');
    expect(JSON.parse(model.checkText(invalid as never) as string)).toEqual({
      warnings: [
        { message: 'Unbekannter Schlüssel: Bogus' },
        { message: 'Übergangene Zeile: not a line' },
      ],
      errors: [
        { message: 'Ungültige Zeitzone.' },
        { message: 'Ungültiger Aufzeichnungsmodus. Meinten Sie 5s?' },
      ],
      valid: false,
    });
    expect(JSON.parse(model.checkText('lat,lon\n' as never) as string).notConfiguration).toEqual({
      message:
        'Die Datei nennt keine der 10 R-7350-Einstellungen, also ist sie keine Konfiguration.',
    });
    expect(model.selectDevice('r9000' as never)).toBe(
      'Das Konfigurationsmodell kennt kein Loggermodell „r9000“.',
    );
  });

  it('keeps English as it was where no catalogue is given', () => {
    for (const model of [load('text-model.js', ['en'], null), load('model.js', ['C'], null)]) {
      expect(JSON.parse(model.checkText(invalid as never) as string)).toEqual({
        warnings: [{ message: 'Unknown key: Bogus' }, { message: 'Ignored line: not a line' }],
        errors: [
          { message: 'Invalid time zone.' },
          { message: 'Invalid logging mode. Did you mean 5s?' },
        ],
        valid: false,
      });
      expect(model.selectDevice('r9000' as never)).toBe(
        "The configuration model knows no logger model 'r9000'.",
      );
    }
  });
});

describe('the whole model', () => {
  const drive = JSON.stringify({
    path: '/media/R-7350',
    mounted: true,
    device: '/dev/sdb1',
    driveName: null,
    serial: 'SN-1',
    fileSystemUuid: '1111-AAAA',
    size: null,
    canMount: false,
    canEject: true,
    readOnly: false,
  });
  // INFO.TXT written after the write: the logger took it.
  const files = JSON.stringify({
    config: null,
    info: { text: '[INFO]\n', modifiedAt: '4102444800' },
  });
  const receipts = JSON.stringify({
    records: [
      {
        time: '2027-01-02T22:14:42Z',
        logger: {
          fileSystemUuid: '1111-AAAA',
          serial: 'SN-1',
          driveName: null,
          mountPoint: '/media/R-7350',
        },
        profile: { id: '', displayName: 'Alpine', builtIn: false },
        text: 'Format=CSV\n',
        sha256: 'a'.repeat(64),
      },
    ],
    skipped: 0,
  });

  it.each([
    [['en'], null, 'Applied: “Alpine”, written 2027-01-02 23:14:42 +0100'],
    [['de-DE'], 'de', 'Übernommen: „Alpine“, geschrieben 2.1.2027, 23:14:42 +0100'],
  ])('tells a logger’s state in %j', async (tags, language, said) => {
    const model = load('model.js', tags, language === null ? null : await catalogue(language));
    const status = JSON.parse(
      model.loggerStatus(drive as never, files as never, receipts as never) as string,
    );
    expect(status.state.kind).toBe('applied');
    expect(status.text).toBe(said);
  });
});

describe('the track reader', () => {
  const gpx =
    '<?xml version="1.0"?><gpx><trk><name>Ridge</name><trkseg>' +
    '<trkpt lat="46.0" lon="7.0"><time>2027-01-02T10:00:00Z</time></trkpt>' +
    '<trkpt lat="46.01" lon="7.0"><time>2027-01-02T10:10:00Z</time></trkpt>' +
    '</trkseg></trk></gpx>';

  it.each([
    [
      ['en'],
      null,
      'a.gpx: gpx, Ridge, 2027-01-02 11:00:00 +0100 to 2027-01-02 11:10:00 +0100, 10 min 00 s, 2 points, 1.11 km, top speed 6.7 km/h\n',
    ],
    [
      ['de'],
      'de',
      'a.gpx: gpx, Ridge, 2.1.2027, 11:00:00 +0100 bis 2.1.2027, 11:10:00 +0100, 10 min 00 s, 2 Punkte, 1,11 km, top speed 6,7 km/h\n',
    ],
  ])('writes a track’s figures in %j', async (tags, language, said) => {
    const tracks = load('tracks.js', tags, language === null ? null : await catalogue(language));
    expect(
      tracks.trackSummary('a.gpx' as never, gpx as never, '' as never, '' as never, '' as never),
    ).toBe(said);
  });
});

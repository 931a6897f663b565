// @vitest-environment happy-dom
// The window writes its dates, times and numbers as the language it was given does, whatever the
// runtime's own locale and zone: the tests run in English and UTC, and again in another zone.
import { cleanup, fireEvent, render } from '@testing-library/preact';
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterEach, describe, expect, it } from 'vitest';
import { createTranslator } from '../i18n/translator';
import { nextTask } from '../testing/async';
import {
  installFakeBridge,
  twoLoggers,
  withFakePollTimerPerTest,
  writeReceipt,
  type CommandHandler,
} from '../testing/fakeBridge';
import { AppShell } from './AppShell';

withFakePollTimerPerTest();
afterEach(cleanup);

const walk = readFileSync(
  join(dirname(fileURLToPath(import.meta.url)), '../tracks/fixtures/walk.gpx'),
  'utf8',
);
const seconds = (iso: string) => String(Date.parse(iso) / 1000);

async function settle(times = 20) {
  for (let i = 0; i < times; i++) await nextTask();
}

function open(locale: string, handlers: Record<string, CommandHandler>, zone = () => 0) {
  installFakeBridge(handlers);
  // English texts (no catalogue), the locale's forms; times in UTC, the window's own zone given.
  const translator = createTranslator(locale, null, { timeZone: 'UTC' });
  return render(<AppShell translator={translator} zone={zone} />);
}

describe("the logger's files and tracks in the window's locale", () => {
  it.each([
    {
      locale: 'de',
      config: '16.12.2026, 18:00:00',
      report: '16.12.2026, 17:00:00',
      file: '4,0 KiB, 16.12.2026, 09:00:00',
      start: '4.5.2024, 08:00:00',
    },
    {
      locale: 'fr',
      config: '16/12/2026 18:00:00',
      report: '16/12/2026 17:00:00',
      file: '4,0 KiB, 16/12/2026 09:00:00',
      start: '04/05/2024 08:00:00',
    },
    {
      locale: 'es',
      config: '16/12/2026, 18:00:00',
      report: '16/12/2026, 17:00:00',
      file: '4,0 KiB, 16/12/2026, 9:00:00',
      start: '4/5/2024, 8:00:00',
    },
  ])('$locale: the files’ times, a track’s times and a size', async (want) => {
    const { container } = open(want.locale, {
      list_device_drives: () => [twoLoggers[0]],
      read_device_files: () => ({
        config: {
          text: '[SETTINGS]\nTimeZone=+01:00\n',
          modifiedAt: seconds('2026-12-16T18:00:00Z'),
        },
        info: {
          text: '[SETTINGS]\nTimeZone=+03:00\n',
          modifiedAt: seconds('2026-12-16T17:00:00Z'),
        },
      }),
      list_recordings: () => ({
        recordings: [
          { file: 'DATA/0001.FUSION', size: 4096, modifiedAt: seconds('2026-12-16T09:00:00Z') },
          { file: 'DATA/walk.gpx', size: walk.length, modifiedAt: seconds('2026-12-16T09:00:00Z') },
        ],
        unreadable: [],
      }),
      read_recording: ({ offset }) => {
        const text = walk.slice(Number(offset));
        return { text, next: Number(offset) + text.length, size: walk.length };
      },
    });
    await settle();
    const section = container.querySelector('.drive-contents')!;
    expect(section.querySelector('.drive-config p')!.textContent).toContain(
      `written ${want.config}.`,
    );
    expect(section.querySelector('.drive-report h3')!.textContent).toContain(
      `(INFO.TXT, ${want.report})`,
    );
    fireEvent.click(section.querySelector('.drive-tracks button')!);
    for (let i = 0; i < 2000 && !container.querySelector('.track-drawing figcaption'); i++) {
      await nextTask();
    }
    const facts = [...container.querySelectorAll('.tracks-file-facts')].map((p) => p.textContent);
    expect(facts[0]).toBe(want.file);
    expect(container.querySelector('.track-drawing figcaption')!.textContent).toContain(
      `Morning walk, ${want.start} to `,
    );
    expect(section.textContent).not.toMatch(/\b(AM|PM)\b/);
  });
});

describe('the loggers list', () => {
  it("writes a receipt's time in the window's zone, as the language writes it", async () => {
    const { container } = open(
      'de',
      {
        list_device_drives: () => twoLoggers,
        list_write_receipts: () => ({ records: [writeReceipt()], skipped: 0 }),
      },
      () => 60,
    );
    await settle();
    const state = container.querySelector('.logger-row .logger-state')!;
    expect(state.textContent).toContain('Written: “Lake”, 16.12.2026, 20:42 +01:00');
  });
});

import { describe, expect, it } from 'vitest';
import { createTranslator } from '../i18n/translator';
import {
  aboutApply,
  baseTexts,
  byteSize,
  driveListEntry,
  guidanceTexts,
  nextStepsList,
  uiTextsFor,
  unlistedProfilesNote,
} from './uiTexts';
import { getDeviceModule } from '../model';
import { r9000 } from '../testing/r9000';

const device = getDeviceModule();

describe('uiTextsFor', () => {
  // A key the page does not know, an inherited property's name among them, falls back to "other"
  // rather than to undefined texts.
  it.each([
    ['macos', 'Reveal in Finder'],
    ['other', 'Reveal in file manager'],
    ['linux', 'Reveal in file manager'],
    ['windows', 'Reveal in file manager'],
    ['toString', 'Reveal in file manager'],
    ['__proto__', 'Reveal in file manager'],
    ['', 'Reveal in file manager'],
  ])('builds the record for %j', (host, reveal) => {
    const texts = uiTextsFor(host, device);
    expect(texts.reveal).toBe(reveal);
    expect(texts.aboutApply).toEqual(aboutApply(device));
    for (const [key, text] of Object.entries(baseTexts(device)))
      expect(texts[key as keyof ReturnType<typeof baseTexts>]).toBe(text);
  });

  it('keeps the exact characters of the texts', () => {
    const base = baseTexts(device);
    expect(base.load).toBe('Load\u2026');
    expect(base.saveAs).toBe('Save As\u2026');
    expect(base.writing).toBe('Writing\u2026');
    expect(base.waitingDevice).toBe(
      'Waiting for R-7350\u2026 Plug in the device via USB. The volume label must be R-7350.',
    );
    expect(aboutApply(device)).toEqual([
      'Plug in R-7350 so it mounts as a drive with volume label R-7350.',
      'Edit settings and click Write CONFIG.TXT to R-7350.',
      'Unplug USB (required).',
      'Long-press power. Blue LED \u00d73 = success; red = rejected.',
    ]);
    expect(nextStepsList[0]).toBe(
      'Unplug USB \u2014 do not power on while the drive is still connected to the computer.',
    );
    expect(nextStepsList[2]).toBe('Blue LED blinks 3\u00d7 = success; red = rejected.');
    expect(base.notAnswering).toBe('R-7350 is not answering\u2026');
    expect(base.pluggedInNotMounted).toBe('R-7350 is plugged in but not mounted.');
    expect(base.mount).toBe('Mount R-7350');
    expect(guidanceTexts(device).mounting).toBe('Mounting\u2026');
  });
});

describe('the device in the texts', () => {
  it('names the device it is given wherever the R-7350 is named, and nothing else changes', () => {
    const shipped = uiTextsFor('other', device);
    const other = uiTextsFor('other', r9000);
    const renamed = (text: string) => text.replaceAll('R-7350', 'R-9000');
    const named = Object.entries(shipped).filter(([, text]) => typeof text === 'string');
    expect(named.filter(([, text]) => (text as string).includes('R-7350')).length).toBeGreaterThan(
      20,
    );
    for (const [key, text] of named)
      expect(other[key as keyof typeof other]).toBe(renamed(text as string));
    expect(other.aboutApply).toEqual(shipped.aboutApply.map(renamed));
    expect(other.appTitle).toBe('Veltrana R-9000 Config Toolkit');
    expect(other.cutOffWrite('/media/x', null)).toBe(
      renamed(shipped.cutOffWrite('/media/x', null)),
    );
    expect(other.configWaiting('t')).toBe(renamed(shipped.configWaiting('t')));
    expect(other.unconfirmedNote(null)).toBe(renamed(shipped.unconfirmedNote(null)));
    for (const files of [
      { config: true, info: false },
      { config: false, info: true },
      { config: false, info: false },
    ])
      expect(other.unidentifiedNote(files)).toBe(renamed(shipped.unidentifiedNote(files)));
  });
});

describe('driveListEntry', () => {
  it.each([
    [
      '/media/R-7350',
      'Veltrana R-7350',
      'A1',
      '/media/R-7350 \u00b7 Veltrana R-7350 \u00b7 serial A1',
    ],
    ['not mounted', 'Veltrana R-7350', null, 'not mounted \u00b7 Veltrana R-7350'],
    ['not mounted', null, 'A1', 'not mounted \u00b7 serial A1'],
    ['/media/R-7350', null, null, '/media/R-7350'],
    ['/media/R-7350', '', null, '/media/R-7350'],
  ])('%j, %j, %j reads %j', (place, name, serial, entry) => {
    expect(driveListEntry(place, name, serial)).toBe(entry);
  });
});

describe('unlistedProfilesNote', () => {
  it.each([
    {
      count: 1,
      note: '1 file in the profile folder is not listed: its name is not valid UTF-8. Rename it in /h/p to see it here.',
    },
    {
      count: 2,
      note: '2 files in the profile folder are not listed: their names are not valid UTF-8. Rename them in /h/p to see them here.',
    },
    {
      count: 12000,
      note: '12000 files in the profile folder are not listed: their names are not valid UTF-8. Rename them in /h/p to see them here.',
    },
  ])('says $count', ({ count, note }) => {
    expect(unlistedProfilesNote(count, '/h/p')).toBe(note);
  });
});

describe('byteSize', () => {
  // The figure as the file managers round it, with the decimal sign of the language it is shown in.
  it.each([
    ['en', 999, '999 B'],
    ['en', 1_250, '1.3 kB'],
    ['en', 2_500_000, '2.5 MB'],
    ['en', 40_000_000, '40 MB'],
    ['en', 7_000_000_000_000_000, '7000 TB'],
    ['de', 2_500_000, '2,5 MB'],
    ['fr', 1_250, '1,3 kB'],
    ['de-CH', 2_500_000, '2.5 MB'],
  ])('%s: %i bytes', (locale, bytes, shown) => {
    expect(byteSize(bytes, createTranslator(locale))).toBe(shown);
  });
});

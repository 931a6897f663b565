// @vitest-environment happy-dom
// A view drawn in the pseudo-locale shows every text marked ⟦…⟧: a text left bare escaped the
// translator, and would stay English in every language.
import { cleanup, render } from '@testing-library/preact';
import pseudoCatalogue from 'virtual:catalogue/en-XA';
import { afterEach, describe, expect, it } from 'vitest';
import { createTranslator } from '../i18n/translator';
import { getDeviceModule } from '../model';
import type { DriveRecord, VolumeInfo } from '../records';
import {
  oneDrive,
  oneLogger,
  twoDrives,
  twoLoggers,
  unmountedLogger,
  volume,
} from '../testing/fakeBridge';
import { uiTextsFor } from '../texts/uiTexts';
import { DeviceBar } from './DeviceBar';
import { TextsContext } from './textsContext';
import { TranslatorContext } from './translatorContext';

afterEach(cleanup);

const device = getDeviceModule();
const tr = createTranslator('en-XA', pseudoCatalogue);

/**
 * What of `text` is not inside ⟦…⟧ and is not allowed to be: the product's names, CONFIG.TXT and
 * INFO.TXT, mount points and numbers stay as they are in every language.
 */
function unmarked(text: string): string[] {
  const kept = [device.fullName, device.displayName, device.volumeLabel, 'CONFIG.TXT', 'INFO.TXT'];
  let rest = text.replace(/⟦[^⟧]*⟧/g, ' ');
  for (const word of kept) rest = rest.split(word).join(' ');
  return rest
    .replace(/\/[\w/.-]+/g, ' ')
    .replace(/[\d\s·()…:,.]+/g, ' ')
    .split(' ')
    .filter((piece) => piece !== '');
}

/** Every text the view shows or names: its text, and its titles and accessible names. */
function shownTexts(root: Element): string[] {
  const attributes = [...root.querySelectorAll('[title], [aria-label]')].flatMap((element) =>
    ['title', 'aria-label'].map((name) => element.getAttribute(name) ?? ''),
  );
  return [root.textContent ?? '', ...attributes];
}

function renderBar(
  found: VolumeInfo,
  drives: DriveRecord[],
  extra: Partial<{ notAnswering: boolean; unmounted: DriveRecord; readOnly: boolean }> = {},
) {
  return render(
    <TranslatorContext.Provider value={tr}>
      <TextsContext.Provider value={uiTextsFor('other', device, tr)}>
        <DeviceBar
          state={{
            volume: found,
            drives,
            unmounted: extra.unmounted ?? null,
            deviceLabel: device.volumeLabel,
            notAnswering: extra.notAnswering ?? false,
            writing: false,
            ejecting: false,
            revealing: false,
            mounting: false,
            errorFields: [],
            notYetWritten: 1,
            fleetBusy: false,
            readOnly: extra.readOnly ?? false,
          }}
          on={{
            write: () => {},
            writeAll: () => {},
            writeNotYetWritten: () => {},
            reveal: () => {},
            eject: () => {},
            mount: () => {},
            showError: () => {},
          }}
        />
      </TextsContext.Provider>
    </TranslatorContext.Provider>,
  );
}

describe('the device bar in the pseudo-locale', () => {
  it.each([
    ['waiting for a logger', () => renderBar(volume(), [])],
    ['one logger', () => renderBar(oneDrive, oneLogger)],
    ['one read-only logger', () => renderBar(oneDrive, oneLogger, { readOnly: true })],
    [
      'a logger not mounted',
      () => renderBar(volume(), unmountedLogger, { unmounted: unmountedLogger[0] }),
    ],
    ['a fleet', () => renderBar(twoDrives, twoLoggers)],
    ['a logger not answering', () => renderBar(oneDrive, oneLogger, { notAnswering: true })],
  ])('%s: no text escapes the catalogue', (_name, draw) => {
    const { container } = draw();
    const texts = shownTexts(container);
    expect(texts.join(' ')).toContain('⟦');
    expect(texts.flatMap(unmarked)).toEqual([]);
  });
});

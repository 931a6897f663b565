// What the accessibility tests need in the real window: axe-core, the standard accessibility engine,
// put into the page through WebDriver and run there; the element that has the focus, described the
// way a person sees it; and key presses sent as WebDriver key actions.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { inflateSync } from 'node:zlib';
import { Key } from 'selenium-webdriver';
import { untilAnimationsFinish, type AppSession } from '../harness';

const axeSource = readFileSync(
  createRequire(import.meta.url).resolve('axe-core/axe.min.js'),
  'utf8',
);

/** One rule axe found broken: its id, how bad, and the elements where. */
export interface AxeFinding {
  id: string;
  impact: string | null;
  targets: string[];
}

/**
 * Runs axe-core on the whole page once the page has settled (a dialog's fade-in would make colours
 * read half-transparent) and returns the serious and critical findings.
 */
export async function seriousAxeFindings(app: AppSession): Promise<AxeFinding[]> {
  await untilAnimationsFinish(app);
  await app.driver.executeScript(`if (!window.axe) { ${axeSource}\n }`);
  const findings = (await app.driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    window.axe
      .run(document, { resultTypes: ['violations'] })
      .then((results) => done(results.violations.map((v) => ({
        id: v.id,
        impact: v.impact ?? null,
        targets: v.nodes.map((node) => node.target.join(' ')),
      }))))
      .catch((error) => done([{ id: 'axe-failed', impact: 'critical', targets: [String(error)] }]));
  `)) as AxeFinding[];
  return findings.filter(
    (finding) => finding.impact === 'serious' || finding.impact === 'critical',
  );
}

/** The focused element as a person sees it: its accessible text and where it sits. */
export interface Focused {
  /** The button's text, the control's caption, the profile's name, or the box's value. */
  name: string;
  /** The dialog it is in (its accessible name), or null when it is on the page. */
  dialog: string | null;
  /** Whether a focus ring is drawn around it. */
  ring: boolean;
}

export async function focused(app: AppSession): Promise<Focused> {
  return (await app.driver.executeScript(`
    const element = document.activeElement;
    if (!element || element === document.body) return { name: '', dialog: null, ring: false };
    const byId = (ids) => (ids ?? '').split(' ').map((id) => document.getElementById(id)?.textContent ?? '').join(' ').trim();
    const label = element.id ? document.querySelector('label[for="' + element.id + '"]') : null;
    const option = element.getAttribute('role') === 'option' ? element.querySelector('span') : null;
    const name = element.getAttribute('aria-label') ?? (byId(element.getAttribute('aria-labelledby')) ||
      (label ? label.textContent : option ? option.textContent
        : element.tagName === 'BUTTON' ? element.textContent.trim() : element.value ?? ''));
    const dialog = element.closest('[role="dialog"], [role="alertdialog"]');
    const style = getComputedStyle(element);
    return {
      name,
      dialog: dialog ? byId(dialog.getAttribute('aria-labelledby')) : null,
      ring: style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) >= 2,
    };
  `)) as Focused;
}

/** Presses keys through WebDriver's key actions, as a keyboard does (Shift held with `shift`). */
export async function press(
  app: AppSession,
  key: string,
  options: { shift?: boolean; times?: number } = {},
): Promise<void> {
  for (let i = 0; i < (options.times ?? 1); i++) {
    let actions = app.driver.actions();
    if (options.shift) actions = actions.keyDown(Key.SHIFT);
    actions = actions.keyDown(key).keyUp(key);
    if (options.shift) actions = actions.keyUp(Key.SHIFT);
    await actions.perform();
  }
}

/** Presses Tab until the focus is on the element named `name` (outside any dialog); fails after `limit`. */
export async function tabTo(app: AppSession, name: string, limit = 80): Promise<Focused> {
  const seen: string[] = [];
  for (let step = 0; step < limit; step++) {
    await press(app, Key.TAB);
    const now = await focused(app);
    seen.push(now.name);
    if (now.name === name) return now;
  }
  throw new Error(`Tab never reached "${name}"; it went through ${JSON.stringify(seen)}`);
}

export { Key };

/**
 * The colour of one pixel of a PNG picture as #rrggbb. Reads the 8-bit RGB and RGBA pictures the
 * web view's screenshots are, without interlacing.
 */
export function pixelAt(png: Buffer, x: number, y: number): string {
  const width = png.readUInt32BE(16);
  const [depth, colourType, , , interlace] = png.subarray(24, 29);
  const channels = colourType === 6 ? 4 : colourType === 2 ? 3 : 0;
  if (depth !== 8 || channels === 0 || interlace !== 0) throw new Error('unexpected PNG layout');
  const chunks: Buffer[] = [];
  for (let at = 8; at < png.length;) {
    const length = png.readUInt32BE(at);
    if (png.toString('latin1', at + 4, at + 8) === 'IDAT') {
      chunks.push(png.subarray(at + 8, at + 8 + length));
    }
    at += 12 + length;
  }
  const data = inflateSync(Buffer.concat(chunks));
  const stride = width * channels;
  // Undo each row's filter up to the wanted row (every filter may refer to the row above).
  let previous = Buffer.alloc(stride);
  let row = previous;
  for (let line = 0; line <= y; line++) {
    const filter = data[line * (stride + 1)]!;
    row = Buffer.from(data.subarray(line * (stride + 1) + 1, (line + 1) * (stride + 1)));
    for (let i = 0; i < stride; i++) {
      const left = i >= channels ? row[i - channels]! : 0;
      const up = previous[i]!;
      const upLeft = i >= channels ? previous[i - channels]! : 0;
      let add = 0;
      if (filter === 1) add = left;
      else if (filter === 2) add = up;
      else if (filter === 3) add = (left + up) >> 1;
      else if (filter === 4) {
        const guess = left + up - upLeft;
        const [a, b, c] = [Math.abs(guess - left), Math.abs(guess - up), Math.abs(guess - upLeft)];
        add = a <= b && a <= c ? left : b <= c ? up : upLeft;
      }
      row[i] = (row[i]! + add) & 0xff;
    }
    previous = row;
  }
  const at = x * channels;
  return (
    '#' +
    [row[at]!, row[at + 1]!, row[at + 2]!].map((v) => v.toString(16).padStart(2, '0')).join('')
  );
}

// What the accessibility tests need in the real window: axe-core, the standard accessibility engine,
// put into the page through WebDriver and run there; the element that has the focus, described the
// way a person sees it; and key presses sent as WebDriver key actions.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { Key } from 'selenium-webdriver';
import { expect } from 'vitest';
import type { AppSession } from '../harness';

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
  await expect
    .poll(() =>
      app.driver.executeScript(
        "return document.getAnimations().every((a) => a.playState === 'finished');",
      ),
    )
    .toBe(true);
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
  /** The button's text, the control's caption, or the box's value. */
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
    const name = element.getAttribute('aria-label') ?? (byId(element.getAttribute('aria-labelledby')) ||
      (label ? label.textContent : element.tagName === 'BUTTON' ? element.textContent.trim() : element.value ?? ''));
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

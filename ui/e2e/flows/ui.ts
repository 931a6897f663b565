// Working the real window the way a person does: buttons found by their text and clicked through
// WebDriver, choices made by clicking their option, text typed key by key, and the web view's own
// confirmation boxes answered through WebDriver's user-prompt commands. Reading the screen goes
// through small scripts that return what is drawn, never the page's internal state.
import { loggerName } from '../../src/app/loggerNames';
import { existsSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { Key, type WebElement } from 'selenium-webdriver';
import { expect } from 'vitest';
import { localDay } from '../../src/app/profileNames';
import { getDefaultModel, serializeConfig, type ConfigModel } from '../../src/model';
import { hideHostMedia, mountDrive, unmountDrive, type DriveOptions } from '../drives';
import {
  answerFileChooser,
  elementLocated,
  sleep,
  untilAnimationsFinish,
  visibleWindowIds,
  waitUntil,
  type AppSession,
} from '../harness';

/** Sizes the window so that its page area is `width` × `height` (the menu bar lies above it). */
export async function setPageSize(app: AppSession, width: number, height: number): Promise<void> {
  const window = app.driver.manage().window();
  const outer = await window.getRect();
  const inner = (await app.driver.executeScript('return innerHeight;')) as number;
  await window.setRect({ x: 0, y: 0, width, height: height + outer.height - inner });
  await expect
    .poll(() => app.driver.executeScript('return [innerWidth, innerHeight];'))
    .toEqual([width, height]);
  await untilAnimationsFinish(app);
}

export const deviceId = 'r7350';

/** How long a change of the drive may take to show: the page polls every 1500 ms. */
export const pollWaitMs = 5_000;

/** The profile folder of the session's HOME. */
export function profileFolder(app: AppSession): string {
  return join(app.home, 'Library', 'Application Support', 'VeltranaConfig', 'profiles', deviceId);
}

/** The names of the files in the profile folder, sorted; none when the folder does not exist. */
export function profileFiles(app: AppSession): string[] {
  const folder = profileFolder(app);
  return existsSync(folder) ? readdirSync(folder).sort() : [];
}

export function readProfileFile(app: AppSession, name: string): string {
  return readFileSync(join(profileFolder(app), name), 'utf8');
}

/** Removes every stored profile, so the next test starts from an empty profile folder. */
export function clearProfiles(app: AppSession): void {
  for (const name of profileFiles(app)) rmSync(join(profileFolder(app), name));
}

/** The text the writer makes for the default settings with `changes` applied. */
export function expectedText(changes: Partial<ConfigModel>): string {
  return serializeConfig({ ...getDefaultModel(), ...changes });
}

/**
 * The logger's drives of one test file: the host's own mounts are hidden once, and every drive
 * plugged in is unplugged again by `unplugAll`.
 */
export class Drives {
  private mounted: string[] = [];
  private hidden = false;

  /** Hides the host's own drives; plugIn does it too when it has not been done yet. */
  hideHost(): void {
    if (!this.hidden) {
      hideHostMedia();
      this.hidden = true;
    }
  }

  plugIn(name = 'R-7350', options: DriveOptions = {}): string {
    this.hideHost();
    const path = mountDrive(name, options);
    this.mounted.push(path);
    return path;
  }

  unplug(path: string): void {
    unmountDrive(path);
    this.mounted = this.mounted.filter((entry) => entry !== path);
  }

  unplugAll(): void {
    for (const path of [...this.mounted].reverse()) this.unplug(path);
  }
}

/** Reloads the page: it keeps nothing across a reload, so this is a fresh start on the same HOME. */
export async function restartPage(app: AppSession): Promise<void> {
  await app.driver.navigate().refresh();
  await app.waitForPage();
  // The first profile listing answers right after the start.
  await sleep(300);
}

// Finds a button whose trimmed text is exactly `text`, inside the first element matching `scope`.
const findButtonScript = `
  const [text, scope] = arguments;
  const root = scope ? document.querySelector(scope) : document;
  if (!root) return null;
  // By its text, or by the name it gives a screen reader where that says more (a row's "Write").
  return [...root.querySelectorAll('button')].find(
    (b) => b.textContent.trim() === text || b.getAttribute('aria-label') === text,
  ) ?? null;
`;

/** The button with this text or accessible name (inside `scope`, a CSS selector, when given); waits for it to show. */
export async function button(app: AppSession, text: string, scope?: string): Promise<WebElement> {
  return waitUntil(
    async () =>
      ((await app.driver.executeScript(
        findButtonScript,
        text,
        scope ?? null,
      )) as WebElement | null) ?? undefined,
    5_000,
    `a button "${text}"${scope ? ` in ${scope}` : ''}`,
  );
}

export async function clickButton(app: AppSession, text: string, scope?: string): Promise<void> {
  await (await button(app, text, scope)).click();
}

/**
 * Clicks the button with this text whose click ends the program (Discard or Save of the question
 * asked before the window closes) and returns the program's exit status. The click comes after the
 * script that makes it has answered: a click inside the script can close the window first, and the
 * script's answer is then lost with it.
 */
export async function clickButtonToEnd(
  app: AppSession,
  text: string,
  scope?: string,
): Promise<number> {
  const target = await button(app, text, scope);
  return app.endThrough(() => clickAfterAnswer(app, target));
}

/**
 * Clicks the button once the script that asks for the click has answered, for a click that closes the
 * window while the program goes on (a write it waits for): a window that closes while the script runs
 * leaves WebDriver without its result.
 */
export async function clickButtonSoon(
  app: AppSession,
  text: string,
  scope?: string,
): Promise<void> {
  await clickAfterAnswer(app, await button(app, text, scope));
}

async function clickAfterAnswer(app: AppSession, target: WebElement): Promise<void> {
  await app.driver.executeScript(
    `const target = arguments[0];
     setTimeout(() => target.click(), 0);`,
    target,
  );
}

export async function isButtonEnabled(
  app: AppSession,
  text: string,
  scope?: string,
): Promise<boolean> {
  return (await button(app, text, scope)).isEnabled();
}

// The control of the field whose caption is `label` (of the speed mask, its first part).
const findControlScript = `
  const label = [...document.querySelectorAll('.field label')].find(
    (l) => l.textContent.trim() === arguments[0]);
  if (!label) return null;
  return label.closest('.field').querySelector('.field-control').querySelector('select, input');
`;

/** The select or text box of the field captioned `label`. */
export async function fieldControl(app: AppSession, label: string): Promise<WebElement> {
  return waitUntil(
    async () =>
      ((await app.driver.executeScript(findControlScript, label)) as WebElement | null) ??
      undefined,
    5_000,
    `the control of the field "${label}"`,
  );
}

/** Chooses the option with this value in the field's choice, by clicking the option. */
export async function choose(app: AppSession, label: string, value: string): Promise<void> {
  const select = await fieldControl(app, label);
  // An option is clicked through its choice, which must be in view: WebDriver scrolls a control into
  // view but not the choice an option belongs to, and the form's scrolling area is only as tall as the
  // device bar and the drive section leave it.
  const option = (await app.driver.executeScript(
    `return [...arguments[0].options].find((o) => o.value === arguments[1]) ?? null;`,
    select,
    value,
  )) as WebElement | null;
  if (!option) throw new Error(`the field "${label}" has no option "${value}"`);
  // The form's area changes size while the page settles (the drive section comes in above the device
  // bar once the logger's files are read), which can move the choice out of view between the scroll and
  // the click: then it is scrolled into view again.
  for (let attempt = 1; ; attempt++) {
    await app.driver.executeScript(`arguments[0].scrollIntoView({ block: 'nearest' });`, select);
    try {
      await option.click();
      break;
    } catch (error) {
      if (attempt === 3 || (error as Error).name !== 'ElementNotInteractableError') throw error;
      await new Promise((resolve) => setTimeout(resolve, 200));
    }
  }
  await expect.poll(() => select.getAttribute('value')).toBe(value);
}

/** Replaces the text of the field's box by typing: select all, delete, then the new text. */
export async function typeInto(app: AppSession, label: string, text: string): Promise<void> {
  const box = await fieldControl(app, label);
  await box.click();
  await box.sendKeys(Key.chord(Key.CONTROL, 'a'), Key.BACK_SPACE);
  if (text !== '') await box.sendKeys(text);
  await expect.poll(() => box.getAttribute('value')).toBe(text);
}

export interface FieldView {
  value: string;
  /** The control can be used. */
  enabled: boolean;
  /** The text of the error box, or null when none is shown. */
  error: string | null;
  /** The text of the disabled-reason box, or null. */
  reason: string | null;
  /** The frame's classes. */
  classes: string;
}

const readFieldScript = `
  const label = [...document.querySelectorAll('.field label')].find(
    (l) => l.textContent.trim() === arguments[0]);
  if (!label) return null;
  const frame = label.closest('.field');
  const control = label.closest('.field').querySelector('.field-control').querySelector('select, input');
  const text = (selector) => frame.querySelector(selector)?.textContent ?? null;
  return {
    value: control.value,
    enabled: !control.disabled,
    error: text('.field-err'),
    reason: text('.field-l4'),
    classes: frame.className,
  };
`;

/** What the field captioned `label` shows. */
export async function readField(app: AppSession, label: string): Promise<FieldView> {
  const view = (await app.driver.executeScript(readFieldScript, label)) as FieldView | null;
  if (!view) throw new Error(`no field "${label}" on the page`);
  return view;
}

/**
 * The values the form shows, by field caption (the speed mask as its mode choice), with the captions in
 * the form's order. The page sends them as a list: WebDriver does not keep the order of an object's
 * keys, and drivers differ in the order they give.
 */
export async function formValues(app: AppSession): Promise<Record<string, string>> {
  const fields = (await app.driver.executeScript(`
    return [...document.querySelectorAll('.field label')].map((label) => [
      label.textContent.trim(),
      label.closest('.field').querySelector('.field-control').querySelector('select, input').value,
    ]);
  `)) as [string, string][];
  return Object.fromEntries(fields);
}

export interface DeviceView {
  text: string;
  dot: string;
  reveal: boolean;
  write: boolean;
  writeText: string;
}

/** What the device bar shows: status text, the dot's classes, and whether its buttons work. */
export async function readDeviceBar(app: AppSession): Promise<DeviceView> {
  return (await app.driver.executeScript(`
    const bar = document.querySelector('footer.device-bar');
    const reveal = bar.querySelector('.device-actions .secondary');
    const write = bar.querySelector('.device-actions .primary');
    return {
      text: bar.querySelector('.device-status span:not(.dot)').textContent,
      dot: bar.querySelector('.device-status .dot').className,
      reveal: !reveal.disabled,
      write: !write.disabled,
      writeText: write.textContent,
    };
  `)) as DeviceView;
}

/** Waits until the device bar says that the logger mounted at `path` is connected. */
export async function waitForConnected(app: AppSession, path: string): Promise<void> {
  await waitUntil(
    async () => (await readDeviceBar(app)).text === `R-7350 connected (${path})` || undefined,
    pollWaitMs,
    'the drive in the device bar',
  );
}

/** Everything the device bar shows, as drawn (hidden parts left out): the status and any list under it. */
export async function deviceBarText(app: AppSession): Promise<string> {
  return (await app.driver.executeScript(
    `return document.querySelector('footer.device-bar').innerText;`,
  )) as string;
}

/** The toast's message without its Close button, or null while no toast is shown. */
export async function toastText(app: AppSession): Promise<string | null> {
  return (await app.driver.executeScript(`
    const toast = document.querySelector('.toast-error');
    if (!toast) return null;
    // A list (a file's warnings) reads as its lines, one per line.
    const lines = toast.querySelectorAll('.toast-lines > li');
    if (lines.length > 0) return [...lines].map((li) => li.textContent).join('\\n');
    return toast.querySelector('.toast-message')?.textContent ?? '';
  `)) as string | null;
}

export async function closeToast(app: AppSession): Promise<void> {
  await clickButton(app, 'Close', '.toast-error');
  await expect.poll(() => toastText(app)).toBeNull();
}

export interface ProfileView {
  names: string[];
  /** The name of the highlighted entry, or null when none is. */
  active: string | null;
}

/** The sidebar's profile list as drawn. */
export async function readProfiles(app: AppSession): Promise<ProfileView> {
  return (await app.driver.executeScript(`
    const items = [...document.querySelectorAll('.profile-list .profile-item')];
    const name = (item) => item.querySelector('span').textContent;
    const active = items.find((item) => item.classList.contains('active'));
    return { names: items.map(name), active: active ? name(active) : null };
  `)) as ProfileView;
}

/** Clicks the sidebar entry showing `name`. */
export async function clickProfile(app: AppSession, name: string): Promise<void> {
  const item = await waitUntil(
    async () =>
      ((await app.driver.executeScript(
        `return [...document.querySelectorAll('.profile-list .profile-item')].find(
           (item) => item.querySelector('span').textContent === arguments[0]) ?? null;`,
        name,
      )) as WebElement | null) ?? undefined,
    5_000,
    `the profile "${name}" in the list`,
  );
  await item.click();
}

/** The heading of the open dialog, or null when none is open. */
export async function dialogHeading(app: AppSession): Promise<string | null> {
  return (await app.driver.executeScript(
    `return document.querySelector('.modal h2')?.textContent ?? null;`,
  )) as string | null;
}

// The open question of the page (unsaved changes, write, delete): its heading and message joined by
// an empty line, as a two-part confirmation reads.
const questionTextScript = `
  const dialog = document.querySelector('[role="alertdialog"]');
  if (!dialog) return null;
  const parts = [dialog.querySelector('h2'), dialog.querySelector('.modal-lead')];
  return parts.filter((part) => part).map((part) => part.textContent).join('\\n\\n');
`;

/** The text of the page's open question, or null when none is open. */
export async function questionText(app: AppSession): Promise<string | null> {
  return (await app.driver.executeScript(questionTextScript)) as string | null;
}

/**
 * Waits for the page's question, answers it and returns its text. `accept` presses the button that
 * goes on (Discard, Write, Delete), otherwise Cancel; a button's text answers with that button.
 */
export async function answerConfirm(app: AppSession, accept: boolean | string): Promise<string> {
  const text = await waitUntil(
    async () => (await questionText(app)) ?? undefined,
    5_000,
    'a question of the page',
  );
  const choice = (await app.driver.executeScript(
    `const [accept] = arguments;
     const buttons = [...document.querySelectorAll('[role="alertdialog"] button')];
     return buttons.find((b) => typeof accept === 'string' ? b.textContent === accept
       : accept ? !['Cancel', 'Save'].includes(b.textContent) : b.textContent === 'Cancel');`,
    accept,
  )) as WebElement;
  await choice.click();
  await expect.poll(() => questionText(app)).toBeNull();
  return text;
}

/** Fails when a question is open: the action before should not have asked anything. */
export async function expectNoConfirm(app: AppSession): Promise<void> {
  // Give a question that the last click may open the time to show.
  await sleep(200);
  const text = await questionText(app);
  if (text !== null) throw new Error(`a question is open: ${JSON.stringify(text)}`);
  // The web view's own box must not come back either.
  try {
    const alert = await (await app.driver.switchTo().alert()).getText();
    throw new Error(`a confirmation box of the web view is open: ${JSON.stringify(alert)}`);
  } catch (error) {
    if (error instanceof Error && error.name === 'NoSuchAlertError') return;
    throw error;
  }
}

/**
 * Saves the current settings as a new profile through Save As… and its name prompt, and waits until
 * the sidebar shows it as the selected entry.
 */
export async function saveAs(app: AppSession, name: string): Promise<void> {
  await clickButton(app, 'Save As…', '.sidebar');
  const box = await elementLocated(app, '.modal .modal-input', 5_000);
  expect(await box.getAttribute('value')).toBe('My profile');
  // WebKit's driver keeps Ctrl held until the end of a sendKeys call: the name goes in a call of its own.
  await box.sendKeys(Key.chord(Key.CONTROL, 'a'), Key.BACK_SPACE);
  await box.sendKeys(name);
  await expect.poll(() => box.getAttribute('value')).toBe(name);
  await clickButton(app, 'Save', '.modal');
  await expect.poll(() => dialogHeading(app)).toBeNull();
  await expect.poll(async () => (await readProfiles(app)).active).toBe(name);
}

/** Presses Load… and answers the GTK file chooser that opens; Escape when `path` is null. */
export async function loadThroughChooser(
  app: AppSession,
  path: string | null,
  options: { beforeChooser?: () => Promise<void> } = {},
): Promise<void> {
  const pid = app.appPid();
  if (pid === undefined) throw new Error('the program is not running');
  const before = visibleWindowIds(pid);
  await clickButton(app, 'Load…', '.sidebar');
  // Whatever the page asks before the chooser opens (the unsaved-changes question).
  await options.beforeChooser?.();
  await answerFileChooser(pid, before, path);
}

/** One logger's row in the dialog of a write to several loggers. */
export interface FleetRowView {
  /** The logger's name: drive name and serial, its volume's UUID, or its mount point. */
  logger: string;
  /** Where it is mounted. */
  path: string;
  /** The row's data-state: waiting, writing, written, failed, ejecting, ejected, eject-failed. */
  state: string;
  /** What the row says: "Waiting", "Written", "Failed: <sentence>"… */
  text: string;
}

/** The dialog of a write to several loggers, as drawn. */
export interface FleetView {
  heading: string;
  /** Everything the dialog shows, as drawn (its lead, rows, next steps and buttons). */
  text: string;
  rows: FleetRowView[];
  /** The list's aria-live, which makes a screen reader say each result. */
  live: string | null;
  buttons: { text: string; enabled: boolean }[];
  /** The next steps' items, when shown. */
  steps: string[];
}

/** The open dialog of a write to several loggers, or null when none is open. */
export async function readFleetDialog(app: AppSession): Promise<FleetView | null> {
  return (await app.driver.executeScript(`
    const root = document.querySelector('.fleet-write');
    if (!root) return null;
    const modal = root.closest('.modal') ?? root;
    const list = modal.querySelector('ul.fleet-rows');
    return {
      heading: modal.querySelector('h2')?.textContent ?? '',
      text: modal.innerText,
      rows: [...modal.querySelectorAll('ul.fleet-rows > li')].map((li) => ({
        logger: li.querySelector('.fleet-logger')?.textContent ?? '',
        path: li.getAttribute('data-path') ?? '',
        state: li.getAttribute('data-state') ?? '',
        text: li.querySelector('.fleet-state')?.textContent ?? '',
      })),
      live: list?.getAttribute('aria-live') ?? null,
      buttons: [...modal.querySelectorAll('button')].map((b) => ({
        text: b.textContent.trim(),
        enabled: !b.disabled,
      })),
      steps: [...modal.querySelectorAll('ol li')].map((li) => li.textContent),
    };
  `)) as FleetView | null;
}

/** How the window names a loop logger, which tells only its file system's UUID. */
export const volumeName = (uuid: string): string =>
  loggerName({ driveName: null, serial: null, fileSystemUuid: uuid, mountPoint: null }).text;

/** One row of the window's loggers list, as drawn. */
export interface LoggerRowView {
  name: string;
  tag: string;
  /** The row's data-state: notMounted, ready, readOnly, writing, written, differs, applied, failed. */
  state: string;
  /** What its state says, with the mark of a logger holding the form's configuration. */
  text: string;
  selected: boolean;
}

/** The rows of the loggers list; none while it is not shown (one logger or none). */
export async function loggerRows(app: AppSession): Promise<LoggerRowView[]> {
  return (await app.driver.executeScript(
    `return [...document.querySelectorAll('.logger-list li.logger-row')].map((li) => ({
      name: li.querySelector('.logger-name').textContent,
      tag: li.querySelector('.logger-tag input')?.value ?? '',
      state: li.getAttribute('data-state'),
      text: li.querySelector('.logger-state').textContent,
      selected: li.getAttribute('aria-current') === 'true',
    }));`,
  )) as LoggerRowView[];
}

/** The entries of the loggers list, each its name and the mark of holding the form's text. */
export async function deviceBarEntries(app: AppSession): Promise<string[]> {
  return (await loggerRows(app)).map(
    (row) => row.name + (row.text.endsWith(' · written') ? ' · written' : ''),
  );
}

/** The loggers list's count of loggers written (span.fleet-count), or null while it is not shown. */
export async function fleetCount(app: AppSession): Promise<string | null> {
  return (await app.driver.executeScript(
    `return document.querySelector('.logger-list .fleet-count')?.textContent ?? null;`,
  )) as string | null;
}

/** A time as the page's own locale writes it: an ISO 8601 text, or a Date. */
export async function pageTime(app: AppSession, when: string | Date): Promise<string> {
  return (await app.driver.executeScript(
    'return new Date(arguments[0]).toLocaleString();',
    typeof when === 'string' ? when : when.toISOString(),
  )) as string;
}

/**
 * Today as the page names things by the day ("2026-12-16"): the page's own localDay, run in the page,
 * on the page's clock and in its zone, which are not those of the test.
 */
export async function pageDay(app: AppSession): Promise<string> {
  return (await app.driver.executeScript(`return (${localDay.toString()})(new Date());`)) as string;
}

/** The section "On R-7350" as drawn; null while it is not shown. */
export interface DriveContentsView {
  heading: string;
  /** The sentence of a read that failed, or null. */
  failure: string | null;
  /** What the section says about the newest receipt, or null. */
  verdict: string | null;
  /** The paragraphs of the waiting configuration ("A configuration is waiting…", "Same as the form"). */
  config: string[] | null;
  /** The differences table's rows: caption, value on the drive, value in the form. */
  differences: string[][] | null;
  /** The differences table's column headings. */
  columns: string[] | null;
  /** The report's heading and its text exactly as the `pre` holds it, or null without INFO.TXT. */
  report: { heading: string; text: string; label: string | null; tabIndex: number } | null;
  /** The lines comparing the report with the last configuration written. */
  reportDifferences: string[];
  /** Every paragraph of the section, as drawn. */
  paragraphs: string[];
  /** The texts of the section's buttons. */
  buttons: string[];
  /** Everything the section shows, as drawn. */
  text: string;
}

export async function readDriveContents(app: AppSession): Promise<DriveContentsView | null> {
  return (await app.driver.executeScript(`
    const section = document.querySelector('section.drive-contents');
    if (!section) return null;
    const text = (element) => element?.textContent ?? null;
    const config = section.querySelector('.drive-config');
    const table = section.querySelector('table.drive-differences');
    const report = section.querySelector('.drive-report');
    const pre = report?.querySelector('pre');
    return {
      heading: text(section.querySelector('h2')),
      failure: text(section.querySelector('.drive-contents-failure')),
      verdict: text(section.querySelector('.drive-verdict')),
      config: config ? [...config.querySelectorAll('p')].map((p) => p.textContent) : null,
      differences: table
        ? [...table.querySelectorAll('tbody tr')].map((tr) =>
            [...tr.children].map((cell) => cell.textContent))
        : null,
      columns: table ? [...table.querySelectorAll('thead th')].map((th) => th.textContent) : null,
      report: report
        ? {
            heading: text(report.querySelector('h3')),
            text: pre.textContent,
            label: pre.getAttribute('aria-label'),
            tabIndex: pre.tabIndex,
          }
        : null,
      reportDifferences: [...section.querySelectorAll('.drive-report-differences li')].map(
        (li) => li.textContent),
      paragraphs: [...section.querySelectorAll('p')].map((p) => p.textContent),
      buttons: [...section.querySelectorAll('button')].map((b) => b.textContent.trim()),
      text: section.innerText,
    };
  `)) as DriveContentsView | null;
}

// The profile sidebar in the real window with many profiles and long names: every row is one line,
// a long name cut with an ellipsis and whole in its title, rows never overlap, nothing scrolls sideways, the highlight covers the whole row, the list is
// a single Tab stop worked with the arrow keys, Home, End, Enter and Space, and the selected entry
// says when it has unsaved edits. Pictures go to build/e2e-screenshots/.
import { Key, type WebElement } from 'selenium-webdriver';
import { afterAll, beforeAll, beforeEach, describe, expect, test } from 'vitest';
import { AppSession } from '../harness';
import {
  choose,
  clearProfiles,
  clickButton,
  deviceId,
  expectedText,
  formValues,
  readProfiles,
  restartPage,
} from './ui';

/** 120 characters with blanks, which would wrap at word ends. */
const longName =
  'Lake Tahoe north shore survey, second season, slow walking transects with ten second logging and a schedule at 06:30 day';
const longWordName = `Backcountry${'X'.repeat(49)}`;
const profileCount = 40;
if (longName.length !== 120) throw new Error(`the long name has ${longName.length} characters`);

let app: AppSession;

/** The name of the entry holding the focus, or null when the focus is elsewhere. */
async function focusedEntry(): Promise<string | null> {
  return (await app.driver.executeScript(`
    const item = document.activeElement.closest('.profile-item');
    return item ? item.querySelector('span').textContent : null;
  `)) as string | null;
}

/** The text of the focused control, for buttons. */
async function focusedText(): Promise<string> {
  return (await app.driver.executeScript(
    'return document.activeElement.textContent.trim();',
  )) as string;
}

async function press(...keys: string[]): Promise<void> {
  await app.driver
    .actions()
    .sendKeys(...keys)
    .perform();
}

interface SidebarLayout {
  sidebarWidth: number;
  listScrollsSideways: boolean;
  /** Pairs of neighbouring rows where the lower starts above the end of the upper. */
  overlaps: string[];
  /** Rows whose name or tags reach outside the row's own box (its highlight). */
  outside: string[];
  rowHeights: Record<string, number>;
  /** Rows whose name is cut with an ellipsis, each with the title it shows on hover. */
  cut: Record<string, string>;
}

async function readSidebarLayout(): Promise<SidebarLayout> {
  return (await app.driver.executeScript(`
    const list = document.querySelector('.profile-list');
    const items = [...list.querySelectorAll('.profile-item')];
    const name = (item) => item.querySelector('span').textContent;
    const overlaps = [];
    const outside = [];
    const rowHeights = {};
    const cut = {};
    items.forEach((item, i) => {
      const row = item.getBoundingClientRect();
      rowHeights[name(item)] = Math.round(row.height);
      const span = item.querySelector('span');
      if (span.scrollWidth > span.clientWidth && getComputedStyle(span).textOverflow === 'ellipsis')
        cut[name(item)] = span.title;
      const next = items[i + 1];
      if (next && next.getBoundingClientRect().top < row.bottom - 0.5)
        overlaps.push(name(item) + ' / ' + name(next));
      for (const part of item.children) {
        const box = part.getBoundingClientRect();
        if (box.left < row.left - 0.5 || box.right > row.right + 0.5 ||
            box.top < row.top - 0.5 || box.bottom > row.bottom + 0.5)
          outside.push(name(item));
      }
    });
    return {
      sidebarWidth: Math.round(document.querySelector('.sidebar').getBoundingClientRect().width),
      listScrollsSideways: list.scrollWidth > list.clientWidth,
      overlaps,
      outside: [...new Set(outside)],
      rowHeights,
      cut,
    };
  `)) as SidebarLayout;
}

/** Saves the screenshot once the list has settled. */
async function picture(name: string): Promise<void> {
  const path = await app.screenshot(name);
  expect(path.endsWith(`${name}.png`)).toBe(true);
}

beforeAll(async () => {
  app = await AppSession.launch();
});

afterAll(async () => {
  await app?.close();
});

beforeEach(async () => {
  clearProfiles(app);
  // Stored through the program's own command, as Save As… would.
  const names = [longName, longWordName];
  for (let i = names.length; i < profileCount; i += 1)
    names.push(`Trip ${String(i).padStart(2, '0')}`);
  for (const name of names) {
    const saved = await app.invoke('save_profile', {
      deviceId,
      displayName: name,
      text: expectedText({}),
      profileId: null,
    });
    expect(saved.ok, JSON.stringify(saved.value)).toBe(true);
  }
  await restartPage(app);
  await expect.poll(async () => (await readProfiles(app)).names).toHaveLength(profileCount + 1);
});

describe('a sidebar with 40 profiles and long names', () => {
  test('rows keep one line with long names whole in their titles, never overlap and never scroll sideways', async () => {
    const layout = await readSidebarLayout();
    expect(layout.sidebarWidth).toBe(240);
    expect(layout.listScrollsSideways).toBe(false);
    expect(layout.overlaps).toEqual([]);
    expect(layout.outside).toEqual([]);
    // Every row is as high as a short name's; the long names are cut, and whole on hover.
    const oneLine = layout.rowHeights['Trip 02']!;
    expect(new Set(Object.values(layout.rowHeights))).toEqual(new Set([oneLine]));
    expect(layout.cut).toEqual({ [longName]: longName, [longWordName]: longWordName });
    await picture('sidebar-40-profiles');

    await app.driver.executeScript(
      `[...document.querySelectorAll('.profile-item')].find(
         (item) => item.querySelector('span').textContent === arguments[0]).click();`,
      longName,
    );
    await expect.poll(async () => (await readProfiles(app)).active).toBe(longName);
    const rowsAfterSelected = async () =>
      (await app.driver.executeScript(`
        const active = document.querySelector('.profile-item.active');
        return [active, active.nextElementSibling].map((row) => {
          const { top, height } = row.getBoundingClientRect();
          return { top, height };
        });
      `)) as { top: number; height: number }[];
    const rowsBefore = await rowsAfterSelected();
    await choose(app, 'File format', 'CSV');
    // The mark comes at the first edit without rewrapping the name: the rows below stay put.
    expect(await rowsAfterSelected()).toEqual(rowsBefore);
    await app.driver.executeScript(
      `document.querySelector('.profile-item.active').scrollIntoView({ block: 'center' });`,
    );
    const tags = (await app.driver.executeScript(
      `return [...document.querySelector('.profile-item.active').querySelectorAll('em:not(.unmarked)')]
         .map((em) => em.textContent);`,
    )) as string[];
    expect(tags).toEqual(['edited']);
    expect((await readSidebarLayout()).outside).toEqual([]);
    await picture('sidebar-long-name-selected-edited');

    await clickButton(app, 'Save', '.sidebar');
    await expect
      .poll(() =>
        app.driver.executeScript(`return document.querySelector('.save-notice').textContent;`),
      )
      .toBe('Profile saved');
    await picture('sidebar-saved-note');
    // The note goes by itself.
    await expect
      .poll(
        () =>
          app.driver.executeScript(`return document.querySelector('.save-notice').textContent;`),
        { timeout: 6_000 },
      )
      .toBe('');
  });

  test('a large window gives the sidebar more room, up to a limit', async () => {
    const before = await app.driver.manage().window().getRect();
    try {
      await app.driver.manage().window().setRect({ width: 1280, height: 1000 });
      await expect
        .poll(() => app.driver.executeScript('return window.innerWidth;'))
        .toBeGreaterThan(1200);
      const layout = await readSidebarLayout();
      expect(layout.sidebarWidth).toBeGreaterThan(240);
      expect(layout.sidebarWidth).toBeLessThanOrEqual(340);
      expect(layout.overlaps).toEqual([]);
      await picture('sidebar-large-window');
    } finally {
      await app.driver.manage().window().setRect({ width: before.width, height: before.height });
    }
  });

  test('the list is one Tab stop, worked from the keyboard', async () => {
    const howTo = (await app.driver.executeScript(
      `return [...document.querySelectorAll('.top-actions button')].at(-1);`,
    )) as WebElement;
    await app.driver.executeScript('arguments[0].focus();', howTo);
    // A list this long has its filter box first, then the list as one stop.
    await press(Key.TAB);
    expect(
      await app.driver.executeScript(
        `return document.activeElement.getAttribute('aria-label') ?? document.activeElement.labels?.[0]?.textContent;`,
      ),
    ).toBe('Filter profiles');
    await press(Key.TAB);
    expect(await focusedEntry()).toBe('Default');
    await press(Key.TAB);
    expect(await focusedText()).toBe('Load…');
    await app.driver.actions().keyDown(Key.SHIFT).sendKeys(Key.TAB).keyUp(Key.SHIFT).perform();
    expect(await focusedEntry()).toBe('Default');

    const { names } = await readProfiles(app);
    await press(Key.END);
    expect(await focusedEntry()).toBe(names[names.length - 1]);
    await press(Key.HOME, Key.ARROW_DOWN, Key.ARROW_DOWN);
    expect(await focusedEntry()).toBe(names[2]);
    // Moving selects nothing.
    expect((await readProfiles(app)).active).toBe('Default');

    await press(Key.ENTER);
    await expect.poll(async () => (await readProfiles(app)).active).toBe(names[2]);
    await press(Key.ARROW_UP, Key.SPACE);
    await expect.poll(async () => (await readProfiles(app)).active).toBe(names[1]);
    expect(await formValues(app)).toMatchObject({ 'File format': 'FUSION' });

    // The list keeps the focused entry in view while the keys walk it.
    await press(Key.END);
    const inView = (await app.driver.executeScript(`
      const list = document.querySelector('.profile-list').getBoundingClientRect();
      const item = document.activeElement.getBoundingClientRect();
      return item.top >= list.top - 1 && item.bottom <= list.bottom + 1;
    `)) as boolean;
    expect(inView).toBe(true);
    // Tab leaves the list from wherever the focus is in it.
    await press(Key.TAB);
    expect(await focusedText()).toBe('Load…');
  });
});

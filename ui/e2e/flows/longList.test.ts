// A profile list of thousands in the real window: it shows soon after the start, draws only the rows in
// view at one fixed height inside a scroll range as tall as the whole list, and the keyboard reaches
// both ends of it with the focused row in view and the list's size and places told to assistive
// technology.
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { Key } from 'selenium-webdriver';
import { afterAll, beforeAll, expect, test } from 'vitest';
import { AppSession } from '../harness';
import { clearProfiles, expectedText, profileFolder, readProfiles, restartPage } from './ui';

const storedCount = 10_000;
const rowPx = 34;
const name = (i: number) => `trip-${String(i).padStart(5, '0')}`;

let app: AppSession;

beforeAll(async () => {
  app = await AppSession.launch();
  clearProfiles(app);
  // Straight into the folder: a file without a meta file lists under its id.
  const folder = profileFolder(app);
  mkdirSync(folder, { recursive: true });
  const text = expectedText({});
  for (let i = 0; i < storedCount; i += 1) writeFileSync(join(folder, `${name(i)}.txt`), text);
  await restartPage(app);
});

afterAll(async () => {
  if (app) clearProfiles(app);
  await app?.close();
});

interface ListView {
  setsize: string | null;
  drawn: number;
  heights: number[];
  scrollHeight: number;
  focused: { name: string; posinset: string | null; inView: boolean } | null;
}

async function readList(): Promise<ListView> {
  return (await app.driver.executeScript(`
    const list = document.querySelector('.profile-list');
    const options = [...list.querySelectorAll('[role="option"]')];
    const view = list.getBoundingClientRect();
    const item = document.activeElement.closest('.profile-item');
    const box = item?.getBoundingClientRect();
    return {
      setsize: options[0]?.getAttribute('aria-setsize') ?? null,
      drawn: options.length,
      heights: [...new Set(options.map((option) => Math.round(option.getBoundingClientRect().height)))],
      scrollHeight: list.scrollHeight,
      focused: item ? {
        name: item.querySelector('span').textContent,
        posinset: item.getAttribute('aria-posinset'),
        inView: box.top >= view.top - 1 && box.bottom <= view.bottom + 1,
      } : null,
    };
  `)) as ListView;
}

async function press(...keys: string[]): Promise<void> {
  await app.driver
    .actions()
    .sendKeys(...keys)
    .perform();
}

test('draws only the rows in view, at one height, in a scroll range of the whole list', async () => {
  const total = String(storedCount + 1);
  await expect.poll(async () => (await readList()).setsize, { timeout: 10_000 }).toBe(total);
  const list = await readList();
  expect(list.drawn).toBeLessThan(100);
  expect(list.heights).toEqual([rowPx]);
  expect(list.scrollHeight).toBe((storedCount + 1) * rowPx);
});

test('the keyboard walks to both ends with the focused row in view, and selects there', async () => {
  await app.driver.executeScript(`document.querySelector('.profile-item.active').focus();`);
  await press(Key.END);
  await expect
    .poll(async () => (await readList()).focused)
    .toEqual({ name: name(storedCount - 1), posinset: String(storedCount + 1), inView: true });
  await press(Key.ARROW_UP);
  await expect
    .poll(async () => (await readList()).focused)
    .toEqual({ name: name(storedCount - 2), posinset: String(storedCount), inView: true });
  await press(Key.ENTER);
  await expect.poll(async () => (await readProfiles(app)).active).toBe(name(storedCount - 2));
  await press(Key.HOME);
  await expect
    .poll(async () => (await readList()).focused)
    .toEqual({ name: 'Default', posinset: '1', inView: true });
  expect((await readList()).heights).toEqual([rowPx]);
});

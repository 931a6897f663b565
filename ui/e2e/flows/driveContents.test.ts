// The section "On R-7350" in the real window: a configuration waiting on the drive against the form
// (the differences, the Write question's note, Load into the form), files on the drive that must not
// be read (a link out of the drive, a FIFO, a huge file, a folder) and one that is read with its bad
// bytes replaced, and whether the logger took the last write. The logger's own part (apply CONFIG.TXT,
// delete it, write INFO.TXT) is played by the test on the drive. A tmpfs drive has no file system UUID
// and no serial, so no receipt can name it: the verdicts run on ext4 loop devices that udisks mounts.
import { execFileSync } from 'node:child_process';
import {
  mkdirSync,
  mkdtempSync,
  readFileSync,
  rmSync,
  statSync,
  symlinkSync,
  utimesSync,
  writeFileSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import type { WriteReceipt } from '../../src/records';
import { drivesAvailable } from '../drives';
import { AppSession, untilAnimationsFinish, type LaunchOptions } from '../harness';
import { startUdisksStack, udisksUnavailable, type UdisksStack } from '../udisks';
import { Key, press, seriousAxeFindings, tabTo } from './a11y';
import {
  Drives,
  answerConfirm,
  choose,
  clickButton,
  deviceId,
  dialogHeading,
  expectedText,
  formValues,
  pageTime,
  waitForConnected,
  pollWaitMs,
  questionText,
  readDeviceBar,
  readDriveContents,
  restartPage,
  toastText,
  type DriveContentsView,
} from './ui';

const writeLabel = 'Write CONFIG.TXT to R-7350';
const writeQuestion =
  'Write configuration to device?\n\n' +
  'This will write CONFIG.TXT to the root of R-7350, replacing any existing CONFIG.TXT.';
const sameAsForm = 'Same as the form';
const neitherFile = 'No CONFIG.TXT or INFO.TXT on R-7350.';
const notAppliedYet = 'Not applied yet: unplug R-7350 and long-press power.';
const reportLabel = 'INFO.TXT on R-7350';
const section = 'section.drive-contents';

const waitingSentence = (time: string) =>
  `A configuration is waiting on R-7350, written ${time}. The logger applies it when you unplug it and long-press power.`;

/** A report as a logger writes one, long enough that its box scrolls. */
const reportText = [
  'Veltrana R-7350',
  'Firmware: 2.14.0',
  'Serial: R7350-004211',
  'Battery: 87%',
  ...Array.from({ length: 30 }, (_, line) => `Track ${line + 1}: 1204 points`),
  'Last configuration: applied',
  '',
].join('\r\n');

/** A file's modification time as the page shows it: whole seconds, in the page's locale. */
async function fileTimeShown(app: AppSession, path: string): Promise<string> {
  return pageTime(app, new Date(Math.floor(statSync(path).mtimeMs / 1000) * 1000));
}

/** Waits until the section shows `view`; returns what it shows then. */
async function sectionShows(
  app: AppSession,
  view: Partial<DriveContentsView>,
): Promise<DriveContentsView> {
  await expect.poll(() => readDriveContents(app), { timeout: pollWaitMs }).toMatchObject(view);
  return (await readDriveContents(app))!;
}

async function refresh(app: AppSession): Promise<void> {
  await clickButton(app, 'Refresh', section);
}

/** The label each field's choice shows for `value`: how the form writes that value. */
async function optionLabel(app: AppSession, caption: string, value: string): Promise<string> {
  const label = (await app.driver.executeScript(
    `const label = [...document.querySelectorAll('.field label')].find(
       (l) => l.textContent.trim() === arguments[0]);
     const select = label.closest('.field').querySelector('select');
     return [...select.options].find((o) => o.value === arguments[1])?.textContent ?? null;`,
    caption,
    value,
  )) as string | null;
  if (label === null) throw new Error(`the field "${caption}" has no option "${value}"`);
  return label;
}

/** The list under the open question (the settings a write changes), as drawn. */
async function questionDetails(app: AppSession): Promise<string[]> {
  return (await app.driver.executeScript(
    `return [...document.querySelectorAll('[role="alertdialog"] .question-details li')].map(
       (li) => li.textContent);`,
  )) as string[];
}

/** The Write with its question answered Write, through to the success dialog closed again. */
async function writeWithTheSingleWrite(app: AppSession): Promise<string> {
  await clickButton(app, writeLabel, '.device-bar');
  const question = await answerConfirm(app, true);
  await expect.poll(() => dialogHeading(app)).toBe('Configuration written');
  await clickButton(app, 'Close', '.modal');
  await expect.poll(() => dialogHeading(app)).toBeNull();
  return question;
}

/**
 * Tab reaches Refresh, Load into the form (while a configuration waits), the report's box and Copy,
 * each with a focus ring; the report's box scrolls from the keyboard; axe finds nothing serious.
 */
async function checkKeyboardAndAxe(app: AppSession, withConfig: boolean): Promise<void> {
  await restartPage(app);
  await sectionShows(app, { report: expect.objectContaining({ text: reportText }) });
  const stops = ['Refresh', ...(withConfig ? ['Load into the form'] : []), reportLabel, 'Copy'];
  for (const name of stops) {
    expect(await tabTo(app, name)).toEqual({ name, dialog: null, ring: true });
    if (name === reportLabel) {
      const scrolled = () =>
        app.driver.executeScript(`return document.querySelector('${section} pre').scrollTop;`);
      expect(await scrolled()).toBe(0);
      await press(app, Key.PAGE_DOWN);
      await expect.poll(scrolled).toBeGreaterThan(0);
    }
  }
  await press(app, Key.ENTER);
  await expect.poll(async () => (await readDriveContents(app))?.buttons).toContain('Copied');
  expect(await seriousAxeFindings(app)).toEqual([]);
}

const drives = drivesAvailable();
if (!drives.isPrivate) console.warn(`SKIPPING the drive section on tmpfs: ${drives.reason}`);

describe.skipIf(!drives.isPrivate)('the section on a tmpfs logger', () => {
  const plugged = new Drives();
  let app: AppSession;
  let drive: string;
  let outside: string;

  beforeAll(async () => {
    outside = mkdtempSync(join(tmpdir(), 'veltrana-outside-'));
    plugged.hideHost();
    app = await AppSession.launch();
    // Room for the file larger than any the page reads.
    drive = plugged.plugIn('R-7350', { sizeMiB: 16 });
    await waitForConnected(app, drive);
  });

  afterAll(async () => {
    await app?.close();
    plugged.unplugAll();
    if (outside) rmSync(outside, { recursive: true, force: true });
  });

  /** Empties the drive and reloads the page, which then reads the drive as a logger just found. */
  async function freshDrive(): Promise<void> {
    for (const name of ['CONFIG.TXT', 'INFO.TXT']) {
      rmSync(join(drive, name), { recursive: true, force: true });
    }
    await restartPage(app);
    await sectionShows(app, { heading: 'On R-7350', paragraphs: [neitherFile] });
  }

  test('a configuration that differs from the form: the table, the Write question, Load into the form', async () => {
    await freshDrive();
    const form = await formValues(app);
    const onDrive = { 'Time zone': '+05:45', 'File format': 'CSV', 'Logging mode': '10s' };
    expect(Object.entries(onDrive).every(([caption, value]) => form[caption] !== value)).toBe(true);
    const config = join(drive, 'CONFIG.TXT');
    writeFileSync(config, expectedText({ TimeZone: '+05:45', Format: 'CSV', LogMode: '10s' }));
    await refresh(app);

    // Each differing setting once, in the form's order, with both values as the form shows them;
    // every other setting of the file equals the form's and is left out.
    const rows: string[][] = [];
    for (const caption of Object.keys(form)) {
      const value = onDrive[caption as keyof typeof onDrive];
      if (value === undefined) continue;
      rows.push([
        caption,
        await optionLabel(app, caption, value),
        await optionLabel(app, caption, form[caption]!),
      ]);
    }
    const shown = await sectionShows(app, {
      differences: rows,
      columns: ['Setting', 'On R-7350', 'In the form'],
    });
    expect(shown).toMatchObject({
      failure: null,
      verdict: null,
      report: null,
      config: [waitingSentence(await fileTimeShown(app, config))],
      buttons: ['Refresh', 'Copy recordings…', 'Load into the form', 'Show tracks'],
    });
    await app.screenshot('drive-differences');

    // The question says what the write replaces, setting by setting; Cancel leaves the drive alone.
    const before = readFileSync(config, 'utf8');
    await clickButton(app, writeLabel, '.device-bar');
    await expect
      .poll(() => questionDetails(app))
      .toEqual(rows.map(([caption, there, here]) => `${caption}: ${there} → ${here}`));
    expect(await answerConfirm(app, false)).toBe(
      `${writeQuestion} This replaces the configuration waiting on the drive.`,
    );
    expect(readFileSync(config, 'utf8')).toBe(before);

    // An unsaved edit is asked about first: Cancel keeps it, Discard lets the drive's settings in.
    await choose(app, 'Speed mask', 'OFF');
    const edited = await formValues(app);
    await clickButton(app, 'Load into the form', section);
    expect(await answerConfirm(app, false)).toMatch(/unsaved changes/);
    expect(await formValues(app)).toEqual(edited);
    await clickButton(app, 'Load into the form', section);
    await answerConfirm(app, 'Discard');
    await expect.poll(() => formValues(app)).toEqual({ ...form, ...onDrive });
    expect(await toastText(app)).toBeNull();
    await sectionShows(app, {
      differences: null,
      config: [waitingSentence(await fileTimeShown(app, config)), sameAsForm],
    });

    // The same settings in the form: the question says so and lists nothing.
    await clickButton(app, writeLabel, '.device-bar');
    await expect.poll(() => questionText(app)).not.toBeNull();
    expect(await questionDetails(app)).toEqual([]);
    expect(await answerConfirm(app, false)).toBe(
      `${writeQuestion} The configuration waiting on the drive is the same as the form.`,
    );
    expect(readFileSync(config, 'utf8')).toBe(before);
  });

  const marker = 'MARKER-FROM-OUTSIDE-THE-DRIVE';
  const plainFile = (name: string) =>
    `${name} on the drive is not a plain file. Remove it from the drive, then try again.`;

  test.each([
    {
      what: 'INFO.TXT as a link to a file outside the drive',
      make: (drive: string, outsideFile: string) =>
        symlinkSync(outsideFile, join(drive, 'INFO.TXT')),
      sentence:
        'INFO.TXT on the drive is a symbolic link. Remove it from the drive, then try again.',
    },
    {
      what: 'CONFIG.TXT as a link to a file outside the drive',
      make: (drive: string, outsideFile: string) =>
        symlinkSync(outsideFile, join(drive, 'CONFIG.TXT')),
      sentence:
        'CONFIG.TXT on the drive is a symbolic link. Remove it from the drive, then try again.',
    },
    {
      // Opening a FIFO for reading waits for a writer unless told not to: the window must not hang.
      what: 'INFO.TXT as a FIFO',
      make: (drive: string) => execFileSync('mkfifo', [join(drive, 'INFO.TXT')]),
      sentence: plainFile('INFO.TXT'),
    },
    {
      what: 'INFO.TXT of 10 MB',
      make: (drive: string) =>
        writeFileSync(join(drive, 'INFO.TXT'), Buffer.alloc(10 * 1024 * 1024, `${marker}\n`)),
      sentence: 'INFO.TXT on the drive is larger than 64 KiB, so it was not read.',
    },
    {
      what: 'CONFIG.TXT as a folder',
      make: (drive: string) => {
        mkdirSync(join(drive, 'CONFIG.TXT'));
        writeFileSync(join(drive, 'CONFIG.TXT', 'INFO.TXT'), marker);
      },
      sentence: plainFile('CONFIG.TXT'),
    },
  ])('$what: its sentence in the section, nothing read', async ({ make, sentence }) => {
    await freshDrive();
    const outsideFile = join(outside, 'secret.txt');
    writeFileSync(outsideFile, `${marker}\r\nTimeZone=+09:00\r\n`);
    make(drive, outsideFile);
    await refresh(app);
    const shown = await sectionShows(app, { failure: sentence });
    expect(shown).toMatchObject({
      verdict: null,
      config: null,
      report: null,
      buttons: ['Refresh', 'Copy recordings…', 'Show tracks'],
    });
    expect(await toastText(app)).toBeNull();
    expect(
      await app.driver.executeScript(
        'return document.body.innerText.includes(arguments[0]);',
        marker,
      ),
    ).toBe(false);

    // The window still answers, and once the file is gone Refresh reads the drive again.
    rmSync(join(drive, 'CONFIG.TXT'), { recursive: true, force: true });
    rmSync(join(drive, 'INFO.TXT'), { recursive: true, force: true });
    await refresh(app);
    await sectionShows(app, { failure: null, paragraphs: [neitherFile] });
  });

  test('a report with bytes that are not UTF-8 is shown with U+FFFD in their place', async () => {
    await freshDrive();
    const info = join(drive, 'INFO.TXT');
    writeFileSync(
      info,
      Buffer.concat([
        Buffer.from('Battery: 87%\r\nName: '),
        Buffer.from([0xff, 0x41, 0xc3, 0x42]),
        Buffer.from('\r\nÜber: ok\r\n'),
      ]),
    );
    await refresh(app);
    const shown = await sectionShows(app, {
      report: expect.objectContaining({
        text: 'Battery: 87%\r\nName: \uFFFDA\uFFFDB\r\nÜber: ok\r\n',
      }),
    });
    expect(shown).toMatchObject({
      failure: null,
      paragraphs: [],
      report: { heading: `The logger's report (INFO.TXT, ${await fileTimeShown(app, info)})` },
    });
  });

  test('the report exactly as written, in a box that scrolls, with Copy; pictures of it', async () => {
    await freshDrive();
    const info = join(drive, 'INFO.TXT');
    writeFileSync(info, reportText);
    await refresh(app);
    const shown = await sectionShows(app, {
      report: {
        heading: `The logger's report (INFO.TXT, ${await fileTimeShown(app, info)})`,
        text: reportText,
        label: reportLabel,
        tabIndex: 0,
      },
    });
    // Without a receipt for this logger nothing is claimed about the report.
    expect(shown).toMatchObject({ verdict: null, config: null, reportDifferences: [] });
    expect(
      await app.driver.executeScript(
        `const pre = document.querySelector('${section} pre');
         return [getComputedStyle(pre).fontFamily.includes('monospace'), pre.scrollHeight > pre.clientHeight];`,
      ),
    ).toEqual([true, true]);
    await app.driver.executeScript(`document.querySelector('${section} pre').scrollIntoView();`);
    await app.screenshot('drive-report');

    await clickButton(app, 'Copy', section);
    await expect.poll(async () => (await readDriveContents(app))?.buttons).toContain('Copied');
    // "Copied" is said for a moment only.
    await expect
      .poll(async () => (await readDriveContents(app))?.buttons, { timeout: 5_000 })
      .toContain('Copy');
  });

  test('keyboard and axe in the light theme: a configuration that differs, and a report', async () => {
    writeFileSync(join(drive, 'CONFIG.TXT'), expectedText({ Format: 'GPX' }));
    writeFileSync(join(drive, 'INFO.TXT'), reportText);
    await checkKeyboardAndAxe(app, true);
  });
});

describe.skipIf(!drives.isPrivate)('the section on a tmpfs logger in the dark theme', () => {
  const plugged = new Drives();
  let app: AppSession;

  beforeAll(async () => {
    plugged.hideHost();
    app = await AppSession.launch({ env: { GTK_THEME: 'Adwaita:dark' } });
  });

  afterAll(async () => {
    await app?.close();
    plugged.unplugAll();
  });

  test('keyboard and axe: a configuration that differs, and a report', async () => {
    const drive = plugged.plugIn('R-7350');
    await expect
      .poll(async () => (await readDeviceBar(app)).text, { timeout: pollWaitMs })
      .toBe(`R-7350 connected (${drive})`);
    writeFileSync(join(drive, 'CONFIG.TXT'), expectedText({ Format: 'GPX' }));
    writeFileSync(join(drive, 'INFO.TXT'), reportText);
    await checkKeyboardAndAxe(app, true);
  });
});

const unavailable = udisksUnavailable();
if (unavailable) console.warn(`SKIPPING whether the logger took a write: ${unavailable}`);

describe.skipIf(unavailable !== undefined)('whether the logger took the last write', () => {
  let stack: UdisksStack;
  let device: string;
  let mountPoint: string;
  let uuid: string;

  beforeAll(async () => {
    stack = await startUdisksStack();
    ({ device, mountPoint } = await stack.plugIn('R-7350'));
  });

  afterAll(async () => {
    await stack?.unplugAll();
    await stack?.stop();
  });

  async function launch(env: LaunchOptions['env'] = {}): Promise<AppSession> {
    const app = await AppSession.launch({
      env: { ...env, DBUS_SYSTEM_BUS_ADDRESS: stack.busAddress },
    });
    await expect
      .poll(async () => (await readDeviceBar(app)).text, { timeout: pollWaitMs })
      .toBe(`R-7350 connected (${mountPoint})`);
    return app;
  }

  async function newestReceipt(app: AppSession): Promise<WriteReceipt> {
    uuid ??= (
      JSON.parse(await app.invokeAsJson('list_device_drives', { deviceId })) as {
        fileSystemUuid: string;
      }[]
    )[0]!.fileSystemUuid;
    const reply = await app.invoke('list_write_receipts', { deviceId, fileSystemUuid: uuid });
    expect(reply.ok).toBe(true);
    return (reply.value as { records: WriteReceipt[] }).records[0]!;
  }

  /** The logger applies CONFIG.TXT: deletes it and writes its report `afterSeconds` past the write. */
  function playTheLogger(receipt: WriteReceipt, afterSeconds: number | null): void {
    rmSync(join(mountPoint, 'CONFIG.TXT'));
    rmSync(join(mountPoint, 'INFO.TXT'), { force: true });
    if (afterSeconds === null) return;
    const info = join(mountPoint, 'INFO.TXT');
    writeFileSync(info, reportText);
    const at = new Date(receipt.time).getTime() / 1000 + afterSeconds;
    utimesSync(info, at, at);
  }

  /** Writes with the Write button and checks the section says the write waits on the drive. */
  async function writeAndSeeItWaiting(app: AppSession): Promise<WriteReceipt> {
    rmSync(join(mountPoint, 'CONFIG.TXT'), { force: true });
    await refresh(app);
    await sectionShows(app, { config: null });
    // Nothing waits on the drive, so the question has nothing to add.
    expect(await writeWithTheSingleWrite(app)).toBe(writeQuestion);
    const config = join(mountPoint, 'CONFIG.TXT');
    const shown = await sectionShows(app, { verdict: notAppliedYet });
    expect(shown).toMatchObject({
      failure: null,
      config: [waitingSentence(await fileTimeShown(app, config)), sameAsForm],
      differences: null,
    });
    const receipt = await newestReceipt(app);
    expect(receipt.text).toBe(readFileSync(config, 'utf8'));
    return receipt;
  }

  test.each([
    {
      how: 'Refresh',
      readAgain: async (app: AppSession) => refresh(app),
    },
    {
      how: 'the logger unmounted and mounted again',
      readAgain: async (app: AppSession) => {
        await stack.unmount(device);
        await expect.poll(() => readDriveContents(app), { timeout: pollWaitMs }).toBeNull();
        expect(await stack.mount(device)).toBe(mountPoint);
      },
    },
  ])('a write waits, then is applied, read again by $how', async ({ how, readAgain }) => {
    const app = await launch();
    try {
      const receipt = await writeAndSeeItWaiting(app);
      const written = await pageTime(app, receipt.time);
      if (how === 'Refresh') await app.screenshot('drive-waiting');

      if (how === 'Refresh') {
        // Gone without a report, then with one from the second of the write: the files prove nothing.
        playTheLogger(receipt, null);
        await readAgain(app);
        await sectionShows(app, {
          verdict:
            'CONFIG.TXT is no longer on R-7350, and there is no INFO.TXT. Blue LED ×3 = success; red = rejected.',
          paragraphs: [expect.any(String), neitherFile],
        });
        writeFileSync(join(mountPoint, 'CONFIG.TXT'), receipt.text);
        playTheLogger(receipt, 0);
        await readAgain(app);
        const infoTime = await fileTimeShown(app, join(mountPoint, 'INFO.TXT'));
        await sectionShows(app, {
          verdict: `CONFIG.TXT is no longer on R-7350, but INFO.TXT has not changed since ${infoTime}. Blue LED ×3 = success; red = rejected.`,
        });
        writeFileSync(join(mountPoint, 'CONFIG.TXT'), receipt.text);
      }

      playTheLogger(receipt, 60);
      await readAgain(app);
      const info = join(mountPoint, 'INFO.TXT');
      const shown = await sectionShows(app, {
        verdict: `Applied: the logger took “Default” written ${written}.`,
      });
      expect(shown).toMatchObject({
        failure: null,
        config: null,
        report: {
          heading: `The logger's report (INFO.TXT, ${await fileTimeShown(app, info)})`,
          text: reportText,
        },
        // The report names none of the settings, so it contradicts nothing written.
        reportDifferences: [],
      });
      if (how === 'Refresh') await app.screenshot('drive-applied');
    } finally {
      await app.close();
    }
  });

  test('pictures of the History view with two writes', async () => {
    const app = await launch();
    try {
      for (const format of ['CSV', 'GPX']) {
        await choose(app, 'File format', format);
        await writeAndSeeItWaiting(app);
      }
      await clickButton(app, 'History', '.top-bar');
      await expect
        .poll(() =>
          app.driver.executeScript(
            `return document.querySelector('.history-view h2')?.textContent ?? null;`,
          ),
        )
        .toBe('History');
      await expect
        .poll(() =>
          app.driver.executeScript(`return document.querySelectorAll('.history-row').length;`),
        )
        .toBe(2);
      await clickButton(app, 'Show text', '.history-row:first-of-type');
      await expect
        .poll(() =>
          app.driver.executeScript(`return document.querySelectorAll('.history-rows pre').length;`),
        )
        .toBe(1);
      await untilAnimationsFinish(app);
      await app.screenshot('drive-history');
      await clickButton(app, 'Settings', '.top-bar');
    } finally {
      await app.close();
    }
  });

  test.each([
    { theme: 'light', env: {} as Record<string, string> },
    { theme: 'dark', env: { GTK_THEME: 'Adwaita:dark' } },
  ])(
    'keyboard and axe in the $theme theme: applied with its report, then a new configuration waiting',
    async ({ env }) => {
      const app = await launch(env);
      try {
        const receipt = await writeAndSeeItWaiting(app);
        playTheLogger(receipt, 60);
        await refresh(app);
        await sectionShows(app, { verdict: expect.stringMatching(/^Applied: /) });
        await checkKeyboardAndAxe(app, false);
        expect((await readDriveContents(app))?.verdict).toMatch(/^Applied: /);

        writeFileSync(join(mountPoint, 'CONFIG.TXT'), expectedText({ Format: 'NMEA' }));
        await checkKeyboardAndAxe(app, true);
        expect(await readDriveContents(app)).toMatchObject({
          verdict: null,
          differences: [['File format', expect.any(String), expect.any(String)]],
        });
      } finally {
        await app.close();
      }
    },
  );
});

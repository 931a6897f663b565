// Load… in the real window: the GTK file chooser answered like a person would (Ctrl+L, the path,
// Return), the chosen CONFIG.TXT imported as a new profile named after the file and stored in the
// writer's canonical form, and what Cancel and unsaved edits do to it.
import { writeFileSync } from 'node:fs';
import { basename, join } from 'node:path';
import { afterAll, beforeAll, beforeEach, describe, expect, test } from 'vitest';
import { drivesAvailable } from '../drives';
import { AppSession, sleep, visibleWindowIds } from '../harness';
import {
  Drives,
  answerConfirm,
  choose,
  clearProfiles,
  clickButton,
  clickProfile,
  closeToast,
  expectNoConfirm,
  expectedText,
  formValues,
  loadThroughChooser,
  pageDay,
  pollWaitMs,
  profileFiles,
  readProfileFile,
  readDeviceBar,
  readProfiles,
  restartPage,
  toastText,
} from './ui';

let app: AppSession;

beforeAll(async () => {
  app = await AppSession.launch();
});

afterAll(async () => {
  await app?.close();
});

beforeEach(async () => {
  clearProfiles(app);
  await restartPage(app);
});

describe('Load… through the file chooser', () => {
  test.each([
    {
      file: 'Field CONFIG.TXT',
      // A byte-order mark, CR LF line ends, values in other letter cases and a line it cannot use.
      content:
        '\uFEFF[SETTINGS]\r\nTimeZone=-3:30\r\nMotionDetectionMode=m\r\n\r\n[RECORD]\r\n' +
        'format=fusion\r\nFusion=gnss+imu\r\nLogMode=20ft\r\nSpeedMask=25 mi\r\n' +
        'hello\r\nOneTrackPerDay=on\r\n',
      name: 'Field CONFIG',
      slug: 'field-config',
      model: {
        TimeZone: '-03:30',
        MotionDetectionMode: 'M',
        Fusion: 'GNSS+IMU',
        LogMode: '20ft',
        SpeedMask: '25MI',
        OneTrackPerDay: 'ON',
      },
      form: {
        'Time zone': '-03:30',
        'Motion detection': 'M',
        'Fusion content': 'GNSS+IMU',
        'Logging mode': '20ft',
        'One track per day': 'ON',
      },
      warnings: 'Ignored line: hello',
    },
    {
      file: '.txt',
      content: '[RECORD]\r\nFormat=NMEA\r\n',
      name: 'Imported',
      slug: 'imported',
      model: { Format: 'NMEA' },
      form: { 'File format': 'NMEA' },
      warnings: null,
    },
  ])(
    '$file becomes the selected profile $name, stored in canonical form',
    async ({ file, content, name, slug, model, form, warnings }) => {
      const defaults = await formValues(app);
      const path = join(app.home, file);
      writeFileSync(path, content);
      await loadThroughChooser(app, path);

      await expect
        .poll(() => readProfiles(app), { timeout: 10_000 })
        .toEqual({ names: ['Default', name], active: name });
      const files = profileFiles(app);
      const id = files[0].replace(/\.meta\.json$/, '');
      expect(id).toMatch(new RegExp(`^config-${slug}-\\d+$`));
      expect(files).toEqual([`${id}.meta.json`, `${id}.txt`]);
      expect(readProfileFile(app, `${id}.meta.json`)).toBe(JSON.stringify({ displayName: name }));
      expect(readProfileFile(app, `${id}.txt`)).toBe(expectedText(model));

      expect(await formValues(app)).toEqual({ ...defaults, ...form });
      expect(await toastText(app)).toBe(warnings);
      // A loaded profile has nothing unsaved.
      await clickProfile(app, 'Default');
      await expectNoConfirm(app);
    },
  );

  test('the speed mask of a loaded file shows in its three controls', async () => {
    const path = join(app.home, 'speed.txt');
    writeFileSync(path, 'SpeedMask=25 mi\r\n');
    await loadThroughChooser(app, path);
    await expect.poll(async () => (await readProfiles(app)).active).toBe('speed');
    const controls = (await app.driver.executeScript(`
      const value = (name) => document.querySelector('[aria-label="' + name + '"]').value;
      return [value('Speed mask mode'), value('Speed mask value'), value('Speed mask unit')];
    `)) as string[];
    expect(controls).toEqual(['ON', '25', 'MI']);
  });

  test('Cancel in the chooser changes nothing', async () => {
    await loadThroughChooser(app, null);
    await sleep(300);
    expect(await readProfiles(app)).toEqual({ names: ['Default'], active: 'Default' });
    expect(profileFiles(app)).toEqual([]);
    expect(await toastText(app)).toBeNull();
  });

  test('with unsaved edits Load… asks first; Cancel opens no chooser', async () => {
    await choose(app, 'File format', 'CSV');
    const pid = app.appPid()!;
    const windows = visibleWindowIds(pid).length;

    await clickButton(app, 'Load…', '.sidebar');
    expect(await answerConfirm(app, false)).toBe(
      'You have unsaved changes. Save, discard, or cancel?',
    );
    await sleep(1_000);
    expect(visibleWindowIds(pid)).toHaveLength(windows);
    expect(await readProfiles(app)).toEqual({ names: ['Default'], active: 'Default' });

    // OK goes on to the chooser; choosing a file there replaces the edits.
    const path = join(app.home, 'Route D.txt');
    writeFileSync(path, 'Format=GPX\n');
    await loadThroughChooser(app, path, {
      beforeChooser: async () => {
        expect(await answerConfirm(app, true)).toBe(
          'You have unsaved changes. Save, discard, or cancel?',
        );
      },
    });
    await expect
      .poll(() => readProfiles(app))
      .toEqual({ names: ['Default', 'Route D'], active: 'Route D' });
    expect((await formValues(app))['File format']).toBe('GPX');
  });
});

const drives = drivesAvailable();
if (!drives.isPrivate) console.warn(`SKIPPING Load… from the drive: ${drives.reason}`);

describe.skipIf(!drives.isPrivate)('Load… from the drive', () => {
  const plugged = new Drives();

  afterAll(() => {
    plugged.unplugAll();
  });

  test('the chooser opens in the drive’s folder, so its CONFIG.TXT is there by name alone', async () => {
    const drive = plugged.plugIn('R-7350');
    await expect
      .poll(async () => (await readDeviceBar(app)).text, { timeout: pollWaitMs })
      .toBe(`R-7350 connected (${drive})`);
    writeFileSync(join(drive, 'CONFIG.TXT'), '[RECORD]\r\nFormat=GPX\r\n');

    // A name without a folder is looked up in the folder the chooser shows.
    await loadThroughChooser(app, 'CONFIG.TXT');
    // The logger's file is named after its folder, the drive.
    await expect
      .poll(() => readProfiles(app), { timeout: 10_000 })
      .toEqual({ names: ['Default', basename(drive)], active: basename(drive) });
    expect((await formValues(app))['File format']).toBe('GPX');
    plugged.unplugAll();
  });

  test('the drive’s CONFIG.TXT loaded twice stays one profile, selected again', async () => {
    const drive = plugged.plugIn('R-7350');
    await expect
      .poll(async () => (await readDeviceBar(app)).text, { timeout: pollWaitMs })
      .toBe(`R-7350 connected (${drive})`);
    const config = join(drive, 'CONFIG.TXT');
    const name = basename(drive);
    writeFileSync(config, '[RECORD]\r\nFormat=CSV\r\nhello\r\n');

    await loadThroughChooser(app, config);
    await expect
      .poll(() => readProfiles(app), { timeout: 10_000 })
      .toEqual({ names: ['Default', name], active: name });
    const stored = profileFiles(app);
    expect(stored).toHaveLength(2);
    expect(await toastText(app)).toBe('Ignored line: hello');
    await closeToast(app);

    await clickProfile(app, 'Default');
    await expect.poll(async () => (await readProfiles(app)).active).toBe('Default');
    await loadThroughChooser(app, config);
    await expect
      .poll(() => readProfiles(app), { timeout: 10_000 })
      .toEqual({ names: ['Default', name], active: name });
    expect(profileFiles(app)).toEqual(stored);
    expect((await formValues(app))['File format']).toBe('CSV');
    // What the file held is reported again, as for any load.
    expect(await toastText(app)).toBe('Ignored line: hello');

    // Other settings in the file make a profile of their own, under the name with the day.
    writeFileSync(config, '[RECORD]\r\nFormat=GPX\r\n');
    await clickProfile(app, 'Default');
    const dayBefore = await pageDay(app);
    await loadThroughChooser(app, config);
    await expect
      .poll(async () => (await readProfiles(app)).names.length, { timeout: 10_000 })
      .toBe(3);
    const dayAfter = await pageDay(app);
    const [first, second, third] = (await readProfiles(app)).names;
    expect([first, second]).toEqual(['Default', name]);
    // The page's day, which may have turned over during the load.
    expect([dayBefore, dayAfter].map((day) => `${name} ${day}`)).toContain(third);
    expect(profileFiles(app)).toHaveLength(4);
  });
});

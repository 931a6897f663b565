// Writing CONFIG.TXT from the real window: settings edited through the form's own controls, the Write
// button, the web view's confirmation box, the success dialog, and the file the drive then holds. Also
// what Cancel, invalid settings and a drive that refuses the write leave behind.
import { existsSync, readFileSync, readdirSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, beforeEach, describe, expect, test } from 'vitest';
import { drivesAvailable } from '../drives';
import { AppSession } from '../harness';
import {
  Drives,
  answerConfirm,
  choose,
  clickButton,
  closeToast,
  dialogHeading,
  expectedText,
  isButtonEnabled,
  pollWaitMs,
  readDeviceBar,
  readDriveContents,
  readField,
  restartPage,
  toastText,
  typeInto,
} from './ui';

const confirmText =
  'Write configuration to device?\n\n' +
  'This will write CONFIG.TXT to the root of R-7350, replacing any existing CONFIG.TXT.';
const writeLabel = 'Write CONFIG.TXT to R-7350';
const motionTurnedOff =
  'Motion detection was turned off because scheduled power-on has priority (Schedule=ON).';
const nextSteps = [
  'Unplug USB — do not power on while the drive is still connected to the computer.',
  'Long-press the power button on the device.',
  'Blue LED blinks 3× = success; red = rejected.',
  'On success the device deletes CONFIG.TXT and creates INFO.TXT.',
];

const drives = drivesAvailable();
if (!drives.isPrivate) console.warn(`SKIPPING the write flows: ${drives.reason}`);

describe.skipIf(!drives.isPrivate)('writing CONFIG.TXT from the window', () => {
  const plugged = new Drives();
  let app: AppSession;
  let drive: string;

  const writeEnabled = async () => (await readDeviceBar(app)).write;

  /** Plugs in a drive named R-7350 (writable unless asked) and waits until the bar shows it. */
  async function useDrive(options: { readOnly?: boolean } = {}): Promise<void> {
    plugged.unplugAll();
    drive = plugged.plugIn('R-7350', options);
    await expect
      .poll(async () => (await readDeviceBar(app)).text, { timeout: pollWaitMs })
      .toBe(`R-7350 connected (${drive})`);
  }

  beforeAll(async () => {
    app = await AppSession.launch();
  });

  afterAll(async () => {
    await app?.close();
    plugged.unplugAll();
  });

  beforeEach(async () => {
    // The last test's drive goes before the page starts again: a page that has read it keeps what it
    // read when the next drive comes in at the same mount point between two of its polls (a tmpfs
    // has no identity to tell them apart), and the question then speaks of a file that is not there.
    plugged.unplugAll();
    await restartPage(app);
    await useDrive();
    // The page has read the new drive, so a file that a test puts on it later is not in what it read.
    await expect
      .poll(async () => (await readDriveContents(app))?.paragraphs, { timeout: pollWaitMs })
      .toContain('No CONFIG.TXT or INFO.TXT on R-7350.');
  });

  test('edited settings are written byte for byte after the confirmation', async () => {
    await choose(app, 'Time zone', '+05:45');
    await choose(app, 'Motion detection', 'H');
    await choose(app, 'File format', 'CSV');
    expect(await readField(app, 'Fusion content')).toMatchObject({
      enabled: false,
      reason: 'Fusion content is not used for this format.',
    });
    await choose(app, 'Logging mode', '10s');
    await choose(app, 'Speed mask', 'OFF');
    await choose(app, 'One track per day', 'ON');

    // Schedule On takes priority over motion detection: the form says so and turns it off.
    await choose(app, 'Scheduled power-on', 'ON');
    expect(await toastText(app)).toBe(motionTurnedOff);
    expect(await readField(app, 'Motion detection')).toMatchObject({
      value: 'OFF',
      enabled: false,
      reason:
        'Turn off scheduled power-on to use motion detection. Schedule has priority on R-7350.',
    });
    await closeToast(app);
    await typeInto(app, 'Wake time', '6:30');
    await typeInto(app, 'Duration', '02:15');

    await clickButton(app, writeLabel, '.device-bar');
    expect(await answerConfirm(app, true)).toBe(confirmText);
    await expect.poll(() => dialogHeading(app)).toBe('Configuration written');
    const dialog = (await app.driver.executeScript(`
      const modal = document.querySelector('.modal');
      return {
        lead: modal.querySelector('.modal-lead').textContent,
        steps: [...modal.querySelectorAll('ol li')].map((li) => li.textContent),
      };
    `)) as { lead: string; steps: string[] };
    expect(dialog).toEqual({ lead: 'Next steps (required order):', steps: nextSteps });

    expect(readFileSync(join(drive, 'CONFIG.TXT'), 'utf8')).toBe(
      expectedText({
        TimeZone: '+05:45',
        MotionDetectionMode: 'OFF',
        Format: 'CSV',
        LogMode: '10s',
        SpeedMask: 'OFF',
        OneTrackPerDay: 'ON',
        Schedule: 'ON',
        Wake: '6:30',
        Duration: '02:15',
      }),
    );
    expect(readdirSync(drive)).toEqual(['CONFIG.TXT']);

    await clickButton(app, 'Close', '.modal');
    await expect.poll(() => dialogHeading(app)).toBeNull();
    expect(await readDeviceBar(app)).toMatchObject({ write: true, writeText: writeLabel });
  });

  test('writing again replaces the file the drive holds', async () => {
    writeFileSync(join(drive, 'CONFIG.TXT'), 'old settings\r\n');
    await choose(app, 'File format', 'GPX');
    await clickButton(app, writeLabel, '.device-bar');
    await answerConfirm(app, true);
    await expect.poll(() => dialogHeading(app)).toBe('Configuration written');
    expect(readFileSync(join(drive, 'CONFIG.TXT'), 'utf8')).toBe(expectedText({ Format: 'GPX' }));
    expect(readdirSync(drive)).toEqual(['CONFIG.TXT']);
  });

  test('Cancel in the confirmation leaves the drive untouched', async () => {
    const config = join(drive, 'CONFIG.TXT');
    writeFileSync(config, 'old settings\r\n');
    const before = statSync(config).mtimeMs;
    await choose(app, 'File format', 'NMEA');

    await clickButton(app, writeLabel, '.device-bar');
    expect(await answerConfirm(app, false)).toBe(confirmText);

    expect(await dialogHeading(app)).toBeNull();
    expect(await toastText(app)).toBeNull();
    expect(readdirSync(drive)).toEqual(['CONFIG.TXT']);
    expect(readFileSync(config, 'utf8')).toBe('old settings\r\n');
    expect(statSync(config).mtimeMs).toBe(before);
    expect(await readDeviceBar(app)).toMatchObject({ write: true, writeText: writeLabel });
  });

  test.each([
    { field: 'Wake time', value: '24:00', error: 'Wake time must be HH:MM (00:00–23:59).' },
    { field: 'Wake time', value: '', error: 'Wake time must be HH:MM (00:00–23:59).' },
    { field: 'Duration', value: '1:69', error: 'Duration must be HH:MM (00:00–23:59).' },
  ])(
    'an invalid $field $value shows its error and disables Write until fixed',
    async ({ field, value, error }) => {
      await choose(app, 'Scheduled power-on', 'ON');
      await typeInto(app, field, value);

      const shown = await readField(app, field);
      expect(shown).toMatchObject({ value, enabled: true, error });
      expect(shown.classes.split(' ')).toContain('field-error');
      expect(await writeEnabled()).toBe(false);
      // The drive is still ready; only the settings hold Write back.
      expect(await readDeviceBar(app)).toMatchObject({ dot: 'dot online', reveal: true });
      // Saving is refused too, with its own sentence.
      await clickButton(app, 'Save As…', '.sidebar');
      expect(await toastText(app)).toBe('Fix the highlighted fields before saving.');
      expect(await dialogHeading(app)).toBeNull();

      // Schedule Off makes the times unused: the error goes and Write works again.
      await choose(app, 'Scheduled power-on', 'OFF');
      expect(await readField(app, field)).toMatchObject({
        value,
        enabled: false,
        error: null,
        reason: 'Enable scheduled power-on to set wake time and duration.',
      });
      expect(await writeEnabled()).toBe(true);

      // Schedule On again: an emptied time gets its default back, any other value stays as typed.
      await choose(app, 'Scheduled power-on', 'ON');
      const refilled = value === '' ? (field === 'Wake time' ? '08:00' : '01:00') : value;
      expect(await readField(app, field)).toMatchObject({
        value: refilled,
        error: refilled === value ? error : null,
      });
      expect(await writeEnabled()).toBe(refilled !== value);
      await typeInto(app, field, '07:45');
      expect((await readField(app, field)).error).toBeNull();
      expect(await writeEnabled()).toBe(true);
      expect(existsSync(join(drive, 'CONFIG.TXT'))).toBe(false);
    },
  );

  test('a read-only logger disables Write with its reason, and a writable one is written again', async () => {
    await useDrive({ readOnly: true });
    await expect.poll(async () => (await readDeviceBar(app)).write).toBe(false);
    expect(await writeReasonText()).toBe(
      "R-7350 is read-only. Check the drive's lock switch, or mount it writable.",
    );
    expect(readdirSync(drive)).toEqual([]);

    await useDrive();
    await expect.poll(async () => (await readDeviceBar(app)).write).toBe(true);
    expect(await writeReasonText()).toBeNull();
  });

  test('a drive that refuses the write says CONFIG.TXT was not written, and Write works again', async () => {
    await useDrive();
    // A full drive: the write gets as far as the medium and fails there.
    fillDrive(drive);
    await clickButton(app, writeLabel, '.device-bar');
    await answerConfirm(app, true);
    await expect
      .poll(() => toastText(app))
      .toBe('CONFIG.TXT was not written: No space left on device (os error 28)');
    expect(await dialogHeading(app)).toBeNull();
    // CONFIG.TXT is untouched; the partly written temp stays until the next write reuses it.
    expect(existsSync(join(drive, 'CONFIG.TXT'))).toBe(false);
    expect(await readDeviceBar(app)).toMatchObject({ write: true, writeText: writeLabel });
    expect(await isButtonEnabled(app, writeLabel, '.device-bar')).toBe(true);
  });

  /** Fills the drive's tmpfs to the last byte. */
  function fillDrive(path: string): void {
    const chunk = Buffer.alloc(64 * 1024, 0x55);
    for (let i = 0; ; i++) {
      try {
        writeFileSync(join(path, `filler-${i}.bin`), chunk);
      } catch {
        return;
      }
    }
  }

  async function writeReasonText(): Promise<string | null> {
    return (await app.driver.executeScript(
      `return document.querySelector('.device-bar .write-reason')?.textContent ?? null;`,
    )) as string | null;
  }
});

// Profiles in the real window: Save As…, selecting, Save, Delete and the unsaved-changes question,
// checked against the files the program keeps under the session's HOME; and a profile file written by
// hand, which the form shows in its normalised form with the reading warnings in the toast.
import { existsSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, beforeEach, describe, expect, test } from 'vitest';
import { getDefaultModel } from '../../src/model';
import { Key } from 'selenium-webdriver';
import { AppSession } from '../harness';
import {
  answerConfirm,
  choose,
  clearProfiles,
  clickButton,
  clickProfile,
  expectNoConfirm,
  expectedText,
  formValues,
  isButtonEnabled,
  profileFiles,
  profileFolder,
  readField,
  readProfileFile,
  readProfiles,
  restartPage,
  saveAs,
  toastText,
} from './ui';

let app: AppSession;
let defaults: Record<string, string>;

/** The form's values for the default settings with the given fields (by caption) changed. */
const formWith = (changes: Record<string, string>) => ({ ...defaults, ...changes });

beforeAll(async () => {
  app = await AppSession.launch();
  defaults = await formValues(app);
});

afterAll(async () => {
  await app?.close();
});

beforeEach(async () => {
  clearProfiles(app);
  await restartPage(app);
  expect(await readProfiles(app)).toEqual({ names: ['Default'], active: 'Default' });
});

/** The id of the one stored profile whose meta file names `name`. */
function storedIdOf(name: string): string {
  const ids = profileFiles(app)
    .filter((file) => file.endsWith('.meta.json'))
    .filter((file) => readProfileFile(app, file) === JSON.stringify({ displayName: name }))
    .map((file) => file.slice(0, -'.meta.json'.length));
  expect(ids).toHaveLength(1);
  return ids[0];
}

describe('the profile workflows', () => {
  test('the start shows the defaults with the built-in profile selected', async () => {
    expect(defaults).toEqual({
      'Time zone': getDefaultModel().TimeZone,
      'Motion detection': 'OFF',
      'File format': 'FUSION',
      'Fusion content': 'GNSS',
      'Logging mode': '1Hz',
      'Speed mask': 'ON',
      'One track per day': 'OFF',
      'Scheduled power-on': 'OFF',
      'Wake time': '08:00',
      Duration: '01:00',
    });
    expect(await isButtonEnabled(app, 'Save', '.sidebar')).toBe(false);
    expect(await isButtonEnabled(app, 'Delete', '.sidebar')).toBe(false);
    expect(await isButtonEnabled(app, 'Load…', '.sidebar')).toBe(true);
    expect(await isButtonEnabled(app, 'Save As…', '.sidebar')).toBe(true);
  });

  test('Save As… stores the settings as a new profile under HOME and selects it', async () => {
    await choose(app, 'File format', 'GPX');
    await choose(app, 'Logging mode', '5m');
    const before = Math.floor(Date.now() / 1000);
    await saveAs(app, 'Route A');
    const after = Math.ceil(Date.now() / 1000);

    const files = profileFiles(app);
    expect(files).toHaveLength(2);
    const match = /^config-route-a-(\d+)\.txt$/.exec(files[1]);
    expect(match, `files: ${files.join(', ')}`).not.toBeNull();
    const id = `config-route-a-${match![1]}`;
    expect(files).toEqual([`${id}.meta.json`, `${id}.txt`]);
    expect(Number(match![1])).toBeGreaterThanOrEqual(before);
    expect(Number(match![1])).toBeLessThanOrEqual(after);
    expect(readProfileFile(app, `${id}.meta.json`)).toBe('{"displayName":"Route A"}');
    expect(readProfileFile(app, `${id}.txt`)).toBe(expectedText({ Format: 'GPX', LogMode: '5m' }));

    expect(await readProfiles(app)).toEqual({ names: ['Default', 'Route A'], active: 'Route A' });
    expect(await isButtonEnabled(app, 'Save', '.sidebar')).toBe(true);
    expect(await isButtonEnabled(app, 'Delete', '.sidebar')).toBe(true);

    // Saved means nothing is pending: switching away asks nothing, and switching back loads it.
    await clickProfile(app, 'Default');
    await expectNoConfirm(app);
    expect(await formValues(app)).toEqual(defaults);
    await clickProfile(app, 'Route A');
    await expect
      .poll(() => formValues(app))
      .toEqual(formWith({ 'File format': 'GPX', 'Fusion content': 'GNSS', 'Logging mode': '5m' }));
    expect(await toastText(app)).toBeNull();
  });

  test('Save writes the edits into the selected profile’s own files', async () => {
    await saveAs(app, 'Route B');
    const id = storedIdOf('Route B');
    expect(readProfileFile(app, `${id}.txt`)).toBe(expectedText({}));

    await choose(app, 'Time zone', '+02:00');
    await choose(app, 'One track per day', 'ON');
    await clickButton(app, 'Save', '.sidebar');
    await expect
      .poll(() => readProfileFile(app, `${id}.txt`))
      .toBe(expectedText({ TimeZone: '+02:00', OneTrackPerDay: 'ON' }));
    // The save goes on with the name file after the text is in place: wait until it has ended.
    await expect.poll(() => profileFiles(app)).toEqual([`${id}.meta.json`, `${id}.txt`]);
    expect(readProfileFile(app, `${id}.meta.json`)).toBe('{"displayName":"Route B"}');
    expect(await readProfiles(app)).toEqual({ names: ['Default', 'Route B'], active: 'Route B' });

    await clickProfile(app, 'Default');
    await expectNoConfirm(app);
    expect(await readProfiles(app)).toEqual({ names: ['Default', 'Route B'], active: 'Default' });
  });

  test('Delete asks with the name in curly quotes; Cancel keeps the profile, OK removes it', async () => {
    await choose(app, 'File format', 'CSV');
    await saveAs(app, 'Route C');
    const id = storedIdOf('Route C');
    // An unsaved edit does not bring up a second question: the delete question stands in for it.
    await choose(app, 'One track per day', 'ON');

    await clickButton(app, 'Delete', '.sidebar');
    expect(await answerConfirm(app, false)).toBe('Delete profile \u201cRoute C\u201d?');
    expect(profileFiles(app)).toEqual([`${id}.meta.json`, `${id}.txt`]);
    expect(await readProfiles(app)).toEqual({ names: ['Default', 'Route C'], active: 'Route C' });
    expect((await readField(app, 'One track per day')).value).toBe('ON');

    await clickButton(app, 'Delete', '.sidebar');
    expect(await answerConfirm(app, true)).toBe('Delete profile \u201cRoute C\u201d?');
    await expect.poll(() => readProfiles(app)).toEqual({ names: ['Default'], active: 'Default' });
    await expectNoConfirm(app);
    expect(profileFiles(app)).toEqual([]);
    expect(await formValues(app)).toEqual(defaults);
    expect(await isButtonEnabled(app, 'Save', '.sidebar')).toBe(false);
    expect(await isButtonEnabled(app, 'Delete', '.sidebar')).toBe(false);
  });

  test('switching profiles with unsaved changes asks first; Cancel keeps the edits, Discard drops them', async () => {
    await choose(app, 'File format', 'CSV');
    await saveAs(app, 'Alpha');
    await clickProfile(app, 'Default');
    await expectNoConfirm(app);
    await choose(app, 'File format', 'NMEA');

    // Clicking the entry that is already selected does nothing, edits or not.
    await clickProfile(app, 'Default');
    await expectNoConfirm(app);

    await clickProfile(app, 'Alpha');
    expect(await answerConfirm(app, false)).toBe(
      'You have unsaved changes. Save, discard, or cancel?',
    );
    expect(await readProfiles(app)).toEqual({ names: ['Default', 'Alpha'], active: 'Default' });
    expect((await readField(app, 'File format')).value).toBe('NMEA');

    await clickProfile(app, 'Alpha');
    expect(await answerConfirm(app, true)).toBe(
      'You have unsaved changes. Save, discard, or cancel?',
    );
    await expect.poll(async () => (await readProfiles(app)).active).toBe('Alpha');
    expect((await readField(app, 'File format')).value).toBe('CSV');
    // The dropped edits were never stored.
    expect(readProfileFile(app, `${storedIdOf('Alpha')}.txt`)).toBe(
      expectedText({ Format: 'CSV' }),
    );

    // Back to Default without edits: no question, and the default settings.
    await clickProfile(app, 'Default');
    await expectNoConfirm(app);
    expect(await formValues(app)).toEqual(defaults);
  });

  test('edit, switch, Save: the edits are stored under the profile, then the switch goes on', async () => {
    await choose(app, 'File format', 'CSV');
    await saveAs(app, 'Alpha');
    await choose(app, 'Logging mode', '5s');
    await clickProfile(app, 'Default');
    expect(await answerConfirm(app, 'Save')).toBe(
      'You have unsaved changes. Save, discard, or cancel?',
    );
    await expect.poll(async () => (await readProfiles(app)).active).toBe('Default');
    expect(await formValues(app)).toEqual(defaults);
    expect(readProfileFile(app, `${storedIdOf('Alpha')}.txt`)).toBe(
      expectedText({ Format: 'CSV', LogMode: '5s' }),
    );
  });

  test('edit the Default entry, switch, Save: the name prompt saves it first', async () => {
    await choose(app, 'File format', 'CSV');
    await saveAs(app, 'Alpha');
    await clickProfile(app, 'Default');
    await choose(app, 'File format', 'GPX');
    await clickProfile(app, 'Alpha');
    await answerConfirm(app, 'Save');
    // Cancelling the name prompt stops the switch with the edits kept.
    await clickButton(app, 'Cancel', '.modal');
    expect(await readProfiles(app)).toEqual({ names: ['Default', 'Alpha'], active: 'Default' });
    expect((await readField(app, 'File format')).value).toBe('GPX');

    await clickProfile(app, 'Alpha');
    await answerConfirm(app, 'Save');
    const box = await app.driver.findElement({ css: '.modal .modal-input' });
    await box.sendKeys(Key.chord(Key.CONTROL, 'a'), Key.BACK_SPACE);
    await box.sendKeys('Gamma');
    await clickButton(app, 'Save', '.modal');
    await expect.poll(async () => (await readProfiles(app)).active).toBe('Alpha');
    expect((await readProfiles(app)).names).toEqual(['Default', 'Alpha', 'Gamma']);
    expect((await readField(app, 'File format')).value).toBe('CSV');
    expect(readProfileFile(app, `${storedIdOf('Gamma')}.txt`)).toBe(
      expectedText({ Format: 'GPX' }),
    );
  });

  test('a hand-written profile file shows normalised, with its reading warnings in the toast', async () => {
    const text = 'timezone = 5:30\r\nFoo=1\r\nschedule=on\r\nMotionDetectionMode=H\r\n';
    const folder = profileFolder(app);
    writeFileSync(join(folder, 'field-notes.txt'), text);
    writeFileSync(join(folder, 'field-notes.meta.json'), '{"displayName":"field notes"}');
    // Two more, to see the list sorted by name without regard to case, and a file without a meta
    // file listed under its id.
    writeFileSync(join(folder, 'b.txt'), '');
    writeFileSync(join(folder, 'b.meta.json'), '{"displayName":"Alpha"}');
    writeFileSync(join(folder, 'zulu.txt'), '');
    await restartPage(app);
    await expect
      .poll(() => readProfiles(app))
      .toEqual({ names: ['Default', 'Alpha', 'field notes', 'zulu'], active: 'Default' });

    await clickProfile(app, 'field notes');
    await expect.poll(async () => (await readProfiles(app)).active).toBe('field notes');
    expect(await formValues(app)).toEqual(
      formWith({
        'Time zone': '+05:30',
        'Scheduled power-on': 'ON',
        'Motion detection': 'OFF',
      }),
    );
    expect(await readField(app, 'Motion detection')).toMatchObject({
      value: 'OFF',
      enabled: false,
    });
    expect(await readField(app, 'Wake time')).toMatchObject({ value: '08:00', enabled: true });
    expect(await toastText(app)).toBe(
      'Unknown key: Foo\n' +
        'Motion detection was turned off because scheduled power-on has priority (Schedule=ON).',
    );
    // Reading a profile neither rewrites it nor counts as an edit.
    expect(readProfileFile(app, 'field-notes.txt')).toBe(text);
    await clickProfile(app, 'Default');
    await expectNoConfirm(app);
    expect(existsSync(join(folder, 'field-notes.txt'))).toBe(true);
  });

  test('values the form does not offer show as held, with their errors, and cannot be saved', async () => {
    const text = 'Format=XYZ\nTimeZone=+14:30\n';
    writeFileSync(join(profileFolder(app), 'odd.txt'), text);
    await restartPage(app);
    await clickProfile(app, 'odd');
    await expect.poll(async () => (await readProfiles(app)).active).toBe('odd');

    expect(await readField(app, 'File format')).toMatchObject({
      value: 'XYZ',
      error: 'Invalid file format.',
    });
    expect(await readField(app, 'Time zone')).toMatchObject({
      value: '+14:30',
      error: 'Invalid time zone.',
    });
    expect((await readField(app, 'Time zone')).classes.split(' ')).toContain('field-error');
    expect(await toastText(app)).toBeNull();

    await clickButton(app, 'Save', '.sidebar');
    expect(await toastText(app)).toBe('Fix the highlighted fields before saving.');
    expect(readProfileFile(app, 'odd.txt')).toBe(text);

    // Choosing an offered value replaces the unlisted one and clears its error.
    await choose(app, 'File format', 'CSV');
    expect((await readField(app, 'File format')).error).toBeNull();
  });
});

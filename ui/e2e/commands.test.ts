// Every command of the program, called from the real page through invokeCommand: what a success brings
// back and leaves on disk (the drive is a tmpfs under /media, the profiles live under the session's
// temporary HOME), and that a failure arrives as the bare sentence.
import { existsSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, afterEach, beforeAll, describe, expect, test } from 'vitest';
import { drivesAvailable, hideHostMedia, mountDrive, unmountDrive } from './drives';
import { AppSession, desktopPrograms, type BytesPayload } from './harness';

const deviceId = 'r7350';
const notFound =
  'R-7350 not found. Plug in the device and wait until a drive named R-7350 appears.';
const multipleDrives =
  'Multiple drives are labeled R-7350. Unplug the extras so only one remains, then try again.';
const configText =
  '[SETTINGS]\nTimeZone=+01:00\nNote=Grüße — “quoted”\r\nLast line without newline';

/** The profile a write's receipt names. */
const profile = { id: 'default', displayName: 'Default', builtIn: true };

const drives = drivesAvailable();
if (!drives.isPrivate) {
  console.warn(`SKIPPING the command tests that need the logger's drive: ${drives.reason}`);
}

let app: AppSession;
let mounted: string[] = [];

function plugIn(name = 'R-7350', options: { readOnly?: boolean } = {}): string {
  const path = mountDrive(name, options);
  mounted.push(path);
  return path;
}

function profileFolder(): string {
  return join(app.home, 'Library', 'Application Support', 'VeltranaConfig', 'profiles', deviceId);
}

function profileFiles(): string[] {
  return existsSync(profileFolder()) ? readdirSync(profileFolder()).sort() : [];
}

beforeAll(async () => {
  if (drives.isPrivate) hideHostMedia();
  app = await AppSession.launch();
});

afterEach(() => {
  for (const path of mounted.reverse()) unmountDrive(path);
  mounted = [];
  for (const program of desktopPrograms) app.setProgramSeconds(program, 0);
  app.registerFolderHandler(true);
});

afterAll(async () => {
  await app?.close();
});

const withDrives = test.skipIf(!drives.isPrivate);

describe('each command succeeds from the page', () => {
  test('get_host_os answers the host key, whatever the record holds', async () => {
    for (const args of [undefined, {}, { deviceId: 'r7350', extra: 1 }]) {
      expect(await app.invoke('get_host_os', args)).toEqual({ ok: true, value: 'other' });
    }
  });

  test('list_device_modules answers the one device, keys in order', async () => {
    expect(await app.invokeAsJson('list_device_modules')).toBe(
      '[{"id":"r7350","displayName":"R-7350"}]',
    );
  });

  withDrives(
    'find_device_volume reports no drive, one drive (in any letter case), or several',
    async () => {
      const find = () => app.invokeAsJson('find_device_volume', { deviceId });
      expect(await find()).toBe(
        '{"present":false,"path":null,"label":null,"matchCount":0,"ambiguous":false}',
      );
      plugIn('r-7350');
      expect(await find()).toBe(
        '{"present":true,"path":"/media/r-7350","label":"R-7350","matchCount":1,"ambiguous":false}',
      );
      plugIn('R-7350');
      plugIn('R-7350 1');
      // "R-7350 1" is how a second drive of the same label is mounted: not the device.
      expect(await find()).toBe(
        '{"present":false,"path":null,"label":"R-7350","matchCount":2,"ambiguous":true}',
      );
    },
  );

  withDrives(
    'write_config_to_device replaces CONFIG.TXT with the text, byte for byte',
    async () => {
      const drive = plugIn();
      writeFileSync(
        join(drive, 'CONFIG.TXT'),
        'old settings that are much longer than the new ones '.repeat(40),
      );
      writeFileSync(join(drive, 'CONFIG.TXT.tmp'), 'left over from an earlier failed write');
      const written = await app.invoke('write_config_to_device', {
        deviceId,
        text: configText,
        profile,
      });
      expect(written.ok).toBe(true);
      // The reply carries the receipt the write kept.
      expect(written.value).toMatchObject({
        receipt: { logger: { mountPoint: drive }, profile, text: configText },
        receiptFailure: null,
      });
      expect(readFileSync(join(drive, 'CONFIG.TXT'))).toEqual(Buffer.from(configText, 'utf8'));
      expect(readdirSync(drive)).toEqual(['CONFIG.TXT']);

      expect(
        await app.invoke('write_config_to_device', { deviceId, text: '', profile }),
      ).toMatchObject({
        ok: true,
        value: { receipt: { text: '' }, receiptFailure: null },
      });
      expect(readFileSync(join(drive, 'CONFIG.TXT'))).toHaveLength(0);
    },
  );

  test('reveal_path opens the folder with the default folder handler when no file manager answers', async () => {
    const path = join(app.home, 'a folder');
    mkdirSync(path, { recursive: true });
    const before = app.programCalls().length;
    expect(await app.invoke('reveal_path', { path })).toEqual({ ok: true, value: null });
    await expect.poll(() => app.programCalls().slice(before)).toEqual([['folder-handler', path]]);
  });

  test('the profile commands keep profiles as files under HOME', async () => {
    const listed = await app.invoke('list_profiles', { deviceId });
    expect(listed).toEqual({ ok: true, value: [] });
    expect(existsSync(profileFolder())).toBe(true);

    const saved = await app.invoke('save_profile', {
      deviceId,
      displayName: 'Route A',
      text: configText,
      profileId: null,
    });
    expect(saved.ok).toBe(true);
    const profile = saved.value as { id: string; path: string; updatedAt: string };
    const listedAgain = JSON.parse(
      await app.invokeAsJson('list_profiles', { deviceId }),
    ) as object[];
    expect(Object.keys(listedAgain[0])).toEqual([
      'id',
      'displayName',
      'path',
      'builtIn',
      'updatedAt',
    ]);
    expect(profile).toMatchObject({ displayName: 'Route A', builtIn: false });
    expect(profile.id).toMatch(/^config-route-a-\d+$/);
    expect(profile.path).toBe(join(profileFolder(), `${profile.id}.txt`));
    expect(readFileSync(profile.path)).toEqual(Buffer.from(configText, 'utf8'));
    expect(
      JSON.parse(readFileSync(join(profileFolder(), `${profile.id}.meta.json`), 'utf8')),
    ).toMatchObject({
      displayName: 'Route A',
    });

    const renamed = await app.invoke('save_profile', {
      deviceId,
      displayName: 'Route B',
      text: 'short',
      profileId: profile.id,
    });
    expect(renamed).toMatchObject({ ok: true, value: { id: profile.id, displayName: 'Route B' } });
    expect(await app.invoke('load_profile', { deviceId, profileId: profile.id })).toEqual({
      ok: true,
      value: 'short',
    });

    const imported = await app.invoke('import_profile', {
      deviceId,
      displayName: 'alpha',
      text: configText,
    });
    expect(imported).toMatchObject({ ok: true, value: { displayName: 'alpha', builtIn: false } });
    const importedId = (imported.value as { id: string }).id;
    expect(importedId).not.toBe(profile.id);
    expect(await app.invoke('load_profile', { deviceId, profileId: importedId })).toEqual({
      ok: true,
      value: configText,
    });

    const names = await app.invoke('list_profiles', { deviceId });
    expect((names.value as { displayName: string }[]).map((entry) => entry.displayName)).toEqual([
      'alpha',
      'Route B',
    ]);

    expect(await app.invoke('delete_profile', { deviceId, profileId: profile.id })).toEqual({
      ok: true,
      value: null,
    });
    expect(profileFiles()).toEqual([`${importedId}.meta.json`, `${importedId}.txt`]);
  });

  test('read_text_file returns any file’s text unchanged, a byte-order mark included', async () => {
    const path = join(app.home, 'picked CONFIG.TXT');
    const text = `\uFEFF${configText}`;
    writeFileSync(path, text);
    expect(await app.invoke('read_text_file', { path })).toEqual({ ok: true, value: text });
  });
});

interface FailureCase {
  command: string;
  why: string;
  args: Record<string, unknown> | BytesPayload | ((app: AppSession) => Record<string, unknown>);
  error: string;
  /** Drives to plug in first. */
  plug?: { name: string; readOnly?: boolean }[];
  /** Whether the case looks at the mount roots (with or without drives plugged in). */
  needsDrives?: boolean;
  /** Runs before the call; a stand-in program's status, a file to read. */
  arrange?: (app: AppSession) => void;
  /** What must hold afterwards: nothing was written. */
  check?: (app: AppSession) => void;
}

function argumentError(command: string, key: string, reason: string): string {
  return `invalid args \`${key}\` for command \`${command}\`: ${reason}`;
}

const failures: FailureCase[] = [
  {
    command: 'find_device_volume',
    why: 'a device id in another case',
    args: { deviceId: 'R7350' },
    error: 'Unsupported device id for volume detection: R7350',
  },
  {
    command: 'find_device_volume',
    why: 'no device id',
    args: {},
    error: argumentError(
      'find_device_volume',
      'deviceId',
      'command find_device_volume missing required key deviceId',
    ),
  },
  {
    command: 'find_device_volume',
    why: 'a number as device id',
    args: { deviceId: 5 },
    error: argumentError(
      'find_device_volume',
      'deviceId',
      'invalid type: integer `5`, expected a string',
    ),
  },
  {
    command: 'find_device_volume',
    why: 'the record sent as raw bytes',
    args: { bytes: [1, 2, 3] },
    error: argumentError(
      'find_device_volume',
      'deviceId',
      'command find_device_volume expected a value for key deviceId but the IPC call used a bytes payload',
    ),
  },
  {
    command: 'write_config_to_device',
    why: 'no drive',
    args: { deviceId, text: configText, profile },
    needsDrives: true,
    error: notFound,
  },
  {
    command: 'write_config_to_device',
    why: 'two drives',
    args: { deviceId, text: configText, profile },
    plug: [{ name: 'R-7350' }, { name: ' r-7350 ' }],
    error: multipleDrives,
    check: () => {
      for (const drive of ['/media/R-7350', '/media/ r-7350 '])
        expect(readdirSync(drive)).toEqual([]);
    },
  },
  {
    command: 'write_config_to_device',
    why: 'a read-only drive',
    args: { deviceId, text: configText, profile },
    plug: [{ name: 'R-7350', readOnly: true }],
    error: 'Read-only file system (os error 30)',
    check: () => expect(readdirSync('/media/R-7350')).toEqual([]),
  },
  {
    command: 'write_config_to_device',
    why: 'no text',
    args: { deviceId },
    plug: [{ name: 'R-7350' }],
    error: argumentError(
      'write_config_to_device',
      'text',
      'command write_config_to_device missing required key text',
    ),
    check: () => expect(readdirSync('/media/R-7350')).toEqual([]),
  },
  {
    command: 'eject_device_volume',
    why: 'no drive',
    args: { deviceId },
    needsDrives: true,
    error: 'R-7350 is not currently mounted.',
  },
  {
    command: 'eject_device_volume',
    why: 'no udisks answers',
    args: { deviceId },
    plug: [{ name: 'R-7350' }],
    error: 'Could not eject automatically. In your file manager, eject the volume manually.',
    check: () => expect(existsSync('/media/R-7350')).toBe(true),
  },
  {
    command: 'reveal_path',
    why: 'no file manager answers and nothing handles folders',
    args: { path: '/media' },
    arrange: (app) => app.registerFolderHandler(false),
    error: 'Could not reveal path in the file manager.',
  },
  {
    command: 'reveal_path',
    why: 'a null path',
    args: { path: null },
    error: argumentError('reveal_path', 'path', 'invalid type: null, expected a string'),
  },
  {
    command: 'list_profiles',
    why: 'a device id that climbs out of the profile folder',
    args: { deviceId: '..' },
    error: 'Invalid device id: ..',
  },
  {
    command: 'save_profile',
    why: 'a profile id with a path separator',
    args: { deviceId, displayName: 'x', text: 'x', profileId: '../escape' },
    error: 'Invalid profile id: ../escape',
    check: (app) =>
      expect(
        existsSync(
          join(app.home, 'Library/Application Support/VeltranaConfig/profiles/escape.txt'),
        ),
      ).toBe(false),
  },
  {
    command: 'save_profile',
    why: 'a boolean as display name',
    args: { deviceId, displayName: true, text: 'x', profileId: null },
    error: argumentError(
      'save_profile',
      'displayName',
      'invalid type: boolean `true`, expected a string',
    ),
  },
  {
    command: 'load_profile',
    why: 'a profile that does not exist',
    args: { deviceId, profileId: 'no-such-profile' },
    error: 'No such file or directory (os error 2)',
  },
  {
    command: 'delete_profile',
    why: 'no profile id',
    args: { deviceId },
    error: argumentError(
      'delete_profile',
      'profileId',
      'command delete_profile missing required key profileId',
    ),
  },
  {
    command: 'import_profile',
    why: 'no text',
    args: { deviceId, displayName: 'x' },
    error: argumentError(
      'import_profile',
      'text',
      'command import_profile missing required key text',
    ),
  },
  {
    command: 'read_text_file',
    why: 'a file that is not UTF-8',
    args: (app) => ({ path: join(app.home, 'latin1.txt') }),
    arrange: (app) =>
      writeFileSync(join(app.home, 'latin1.txt'), Buffer.from([0x63, 0x61, 0x66, 0xe9, 0x21])),
    error: 'stream did not contain valid UTF-8',
  },
  {
    command: 'read_text_file',
    why: 'a file that does not exist',
    args: (app) => ({ path: join(app.home, 'missing.txt') }),
    error: 'No such file or directory (os error 2)',
  },
  {
    command: 'nope',
    why: 'no such command',
    args: {},
    error: 'Command nope not found',
  },
  {
    command: 'Get_Host_OS',
    why: 'a command name in another letter case',
    args: {},
    error: 'Command Get_Host_OS not found',
  },
];

// get_host_os and list_device_modules read no argument and cannot fail, so they have no row here.
describe('each failure reaches the page as the bare sentence', () => {
  test.for(failures)('$command: $why', async (row, context) => {
    if ((row.plug || row.needsDrives) && !drives.isPrivate) context.skip();
    for (const drive of row.plug ?? []) plugIn(drive.name, drive);
    row.arrange?.(app);
    const args = typeof row.args === 'function' ? row.args(app) : row.args;
    expect(await app.invoke(row.command, args)).toEqual({ ok: false, value: row.error });
    row.check?.(app);
  });
});

import { readFileSync } from 'node:fs';
import { getDeviceModule } from './model';
import { describe, expect, it } from 'vitest';
// @ts-expect-error: the generator is a plain script of the repository, without types.
import { generateTs, loadSchema } from '../../tools/schema/generate.mjs';
import { helpKeys } from './texts/helpTexts';
import { isDriveRecord, isWriteReceipt, recordKeys, replyChecks } from './generated/bridgeSchema';

describe('the generated bridge schema', () => {
  it('is what schema/bridge.json gives', () => {
    const committed = readFileSync(new URL('./generated/bridgeSchema.ts', import.meta.url), 'utf8');
    expect(committed).toBe(generateTs(loadSchema()));
  });

  it('checks every key of a record, a key absent only where the schema lets it be', () => {
    const drive = Object.fromEntries(recordKeys.DriveRecord.map((key) => [key, null]));
    Object.assign(drive, { mounted: true, canMount: false, canEject: true, readOnly: false });
    expect(isDriveRecord(drive)).toBe(true);
    for (const key of recordKeys.DriveRecord) {
      const { [key]: _left, ...without } = drive;
      expect(isDriveRecord(without), key).toBe(false);
    }
    const receipt = {
      time: '2026-12-16T19:42:07Z',
      logger: { fileSystemUuid: null, serial: 'S', driveName: null, mountPoint: null },
      profile: { id: 'default', displayName: 'Default', builtIn: true },
      text: '',
      sha256: '',
    };
    expect(isWriteReceipt(receipt)).toBe(true);
    expect(isWriteReceipt({ ...receipt, outcome: 'lost' })).toBe(false);
    expect(isWriteReceipt({ ...receipt, logger: { ...receipt.logger, tag: 3 } })).toBe(false);
  });

  it('checks the replies the page used unread: a saved profile, a text, a count of unlisted files', () => {
    const profile = { id: 'p', displayName: 'P', path: '/p.txt', builtIn: false, updatedAt: null };
    expect(replyChecks.save_profile(profile)).toBe(true);
    expect(replyChecks.import_profile({ ...profile, updatedAt: undefined })).toBe(false);
    expect(replyChecks.load_profile(null)).toBe(false);
    expect(replyChecks.count_unlisted_profiles({ count: -1, folder: '/f' })).toBe(false);
  });

  it('has one version: the package texts say the version of ui/package.json, which CMake reads', () => {
    const read = (path: string) => readFileSync(new URL(`../../${path}`, import.meta.url), 'utf8');
    const { version } = JSON.parse(read('ui/package.json')) as { version: string };
    expect(read('packaging/changelog').split('\n')[0]).toContain(`(${version})`);
    expect(read('data/veltrana-config.1').split('\n')[0]).toContain(`"${version}"`);
    expect(read('data/com.veltrana.r7350-config.metainfo.xml.in')).toContain(
      `<release version="${version}"`,
    );
    expect(read('CMakeLists.txt')).toMatch(/string\(JSON veltrana_version GET \S+ version\)/);
  });

  it("lists the menu bar's keys on the Help page as the menu has them", () => {
    expect(helpKeys(getDeviceModule()).map(([keys]) => keys)).toEqual([
      'Ctrl+S',
      'Ctrl+Shift+S',
      'Ctrl+O',
      'F2',
      'Ctrl+Enter',
      'Ctrl+E',
      'Ctrl+Z',
      'Ctrl+Shift+Z or Ctrl+Y',
      'F1',
      'Escape',
    ]);
  });
});

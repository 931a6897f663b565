// @vitest-environment happy-dom
// Whatever the native side answers where the page expects a profile list or a drive list, the window
// keeps working: a reply of the wrong shape leaves the state exactly as a failed command does.
import { cleanup, render } from '@testing-library/preact';
import fc from 'fast-check';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { AppShell } from './AppShell';
import { nextTask } from '../testing/async';
import { installFakeBridge, removeFakeBridge, type CommandHandler } from '../testing/fakeBridge';
import { driveListFrom, profileListFrom } from './records';

afterEach(() => {
  cleanup();
  removeFakeBridge();
  vi.useRealTimers();
});

/** The whole window's markup once the start-up answers have arrived. */
async function windowWith(handlers: Record<string, CommandHandler>): Promise<string> {
  vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
  installFakeBridge(handlers);
  const { container } = render(<AppShell />);
  await nextTask();
  const markup = container.innerHTML;
  cleanup();
  removeFakeBridge();
  vi.useRealTimers();
  return markup;
}

const failed = () => {
  throw 'The command failed.';
};

/** A field of the right type most of the time, and any JSON value otherwise. */
function mostly<T>(right: fc.Arbitrary<T>): fc.Arbitrary<unknown> {
  return fc.oneof({ weight: 4, arbitrary: right }, { weight: 1, arbitrary: fc.jsonValue() });
}

const nearProfile = fc.record(
  {
    id: mostly(fc.string()),
    displayName: mostly(fc.string()),
    path: mostly(fc.string()),
    builtIn: mostly(fc.boolean()),
    updatedAt: mostly(fc.option(fc.string(), { nil: null })),
  },
  { requiredKeys: ['id', 'displayName', 'path', 'builtIn'] },
);
const nearDrive = fc.record(
  {
    path: mostly(fc.option(fc.string(), { nil: null })),
    mounted: mostly(fc.boolean()),
    device: mostly(fc.option(fc.string(), { nil: null })),
    driveName: mostly(fc.option(fc.string(), { nil: null })),
    serial: mostly(fc.option(fc.string(), { nil: null })),
    fileSystemUuid: mostly(fc.option(fc.string(), { nil: null })),
    size: mostly(fc.option(fc.nat(), { nil: null })),
    canMount: mostly(fc.boolean()),
    canEject: mostly(fc.boolean()),
    readOnly: mostly(fc.boolean()),
  },
  {
    requiredKeys: [
      'path',
      'mounted',
      'device',
      'driveName',
      'serial',
      'fileSystemUuid',
      'size',
      'canMount',
      'canEject',
    ],
  },
);

const profileReply = fc.oneof(fc.jsonValue(), fc.array(nearProfile, { maxLength: 4 }));
const driveReply = fc.oneof(fc.jsonValue(), fc.array(nearDrive, { maxLength: 3 }));

function accepted(read: (reply: unknown) => unknown, reply: unknown): boolean {
  try {
    read(reply);
    return true;
  } catch {
    return false;
  }
}

describe('replies of any shape', () => {
  it('a profile list that is not one shows the window as a failed listing does', async () => {
    // The failed listing's sentence is shown in the sidebar; a malformed list is shown as one that failed
    // with the reader's own sentence.
    const afterFailure = await windowWith({
      list_profiles: () => {
        throw 'The profile list from the native side is malformed.';
      },
    });
    await fc.assert(
      fc.asyncProperty(profileReply, async (reply) => {
        const markup = await windowWith({ list_profiles: () => reply });
        if (!accepted(profileListFrom, reply)) expect(markup).toBe(afterFailure);
      }),
      { numRuns: 40 },
    );
  }, 120_000);

  it('a drive list that is not one shows the window as a failed search does', async () => {
    const afterFailure = await windowWith({ list_device_drives: failed });
    await fc.assert(
      fc.asyncProperty(driveReply, async (reply) => {
        const markup = await windowWith({ list_device_drives: () => reply });
        if (!accepted(driveListFrom, reply)) expect(markup).toBe(afterFailure);
      }),
      { numRuns: 40 },
    );
  }, 120_000);
});

describe('profileListFrom and driveListFrom', () => {
  it('take well-formed records as they are and refuse every other shape', () => {
    fc.assert(
      fc.property(profileReply, (reply) => {
        if (!accepted(profileListFrom, reply)) return;
        const list = profileListFrom(reply);
        for (const profile of list) {
          expect(typeof profile.id).toBe('string');
          expect(typeof profile.displayName).toBe('string');
          expect(profile.updatedAt === null || typeof profile.updatedAt === 'string').toBe(true);
        }
      }),
    );
    expect(() => profileListFrom({ length: 1 })).toThrow();
    expect(() => profileListFrom([null])).toThrow();
    fc.assert(
      fc.property(driveReply, (reply) => {
        if (!accepted(driveListFrom, reply)) return;
        expect(driveListFrom(reply)).toEqual(reply);
      }),
    );
    const drive = {
      path: '/media/R-7350',
      mounted: true,
      device: '/dev/sdb1',
      driveName: null,
      serial: null,
      fileSystemUuid: null,
      size: 1024,
      canMount: false,
      canEject: true,
      readOnly: false,
    };
    // Each record with its own keys only; the program's shell always says whether it is read-only.
    expect(driveListFrom([{ ...drive, x: 1 }])).toEqual([drive]);
    expect(driveListFrom([{ ...drive, readOnly: true }])).toEqual([{ ...drive, readOnly: true }]);
    expect(driveListFrom([])).toEqual([]);
    for (const wrong of [
      { ...drive, path: 1 },
      { ...drive, size: -1 },
      { ...drive, size: 1.5 },
      { ...drive, size: undefined },
      { ...drive, mounted: 'yes' },
      { ...drive, canMount: null },
      { ...drive, serial: undefined },
      { ...drive, readOnly: 'yes' },
      { ...drive, readOnly: null },
      { ...drive, readOnly: undefined },
      null,
    ]) {
      expect(() => driveListFrom([drive, wrong])).toThrow();
    }
    expect(() => driveListFrom(drive)).toThrow();
  });
});

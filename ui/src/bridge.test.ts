// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  askAhead,
  invokeCommand,
  listLoggerTags,
  listProfiles,
  nativeEventsAvailable,
  onNativeEvent,
  saveDialogCommand,
  saveFileDialog,
  setLoggerTag,
  writeTextFile,
} from './bridge';
import { CommandError, unexplainedFailure } from './commandError';
import { installFakeBridge, removeFakeBridge } from './testing/fakeBridge';

afterEach(removeFakeBridge);

describe('onNativeEvent', () => {
  it('hands each payload of its event to the handler until stopped, and one failing handler spares the others', () => {
    const bridge = installFakeBridge();
    const failing = vi.fn(() => {
      throw new Error('broken');
    });
    const handler = vi.fn();
    onNativeEvent('device-drives-changed', failing);
    const stop = onNativeEvent('device-drives-changed', handler);
    bridge.emit('device-drives-changed', { deviceId: 'r7350' });
    bridge.emit('other-event', 1);
    expect(handler.mock.calls).toEqual([[{ deviceId: 'r7350' }]]);
    expect(failing).toHaveBeenCalledTimes(1);
    stop();
    bridge.emit('device-drives-changed', { deviceId: 'r7350' });
    expect(handler).toHaveBeenCalledTimes(1);
    expect(bridge.listenerCount('device-drives-changed')).toBe(1);
    expect(nativeEventsAvailable()).toBe(true);
  });

  it.each([
    { name: 'no bridge', install: () => {} },
    { name: 'a bridge without events', install: () => installFakeBridge({}, { events: false }) },
    {
      name: 'a bridge whose listen throws',
      install: () => {
        installFakeBridge();
        window.__VELTRANA_BRIDGE__!.listen = () => {
          throw new Error('not ready');
        };
      },
    },
    {
      name: 'a bridge whose listen returns no remover',
      install: () => {
        installFakeBridge();
        window.__VELTRANA_BRIDGE__!.listen = () => undefined as unknown as () => void;
      },
    },
  ])('is a no-op returning a no-op with $name', ({ install }) => {
    install();
    const stop = onNativeEvent('device-drives-changed', () => {});
    expect(typeof stop).toBe('function');
    expect(() => stop()).not.toThrow();
  });

  it('says where no events can come', () => {
    expect(nativeEventsAvailable()).toBe(false);
    installFakeBridge({}, { events: false });
    expect(nativeEventsAvailable()).toBe(false);
  });
});

describe('saveFileDialog', () => {
  it('sends its options under the save dialog’s name and answers the chosen path or null', async () => {
    const answers: (string | null)[] = ['/home/ana/Route A.txt', null];
    const bridge = installFakeBridge({ [saveDialogCommand]: () => answers.shift() });
    const options = {
      defaultPath: '/home/ana/CONFIG.TXT',
      filters: [{ name: 'Config', extensions: ['txt'] }],
      title: 'Export settings',
    };
    await expect(saveFileDialog(options)).resolves.toBe('/home/ana/Route A.txt');
    await expect(saveFileDialog({ filters: [] })).resolves.toBeNull();
    expect(saveDialogCommand).toBe('plugin:dialog|save');
    expect(bridge.callsOf(saveDialogCommand)).toEqual([{ options }, { options: { filters: [] } }]);
  });

  it('fails with the shell’s sentence, and without a bridge', async () => {
    installFakeBridge({
      [saveDialogCommand]: () => {
        throw 'invalid args `options` for command `plugin:dialog|save`: `title` is not a string';
      },
    });
    await expect(saveFileDialog({ filters: [] })).rejects.toEqual(
      new CommandError(
        saveDialogCommand,
        'invalid args `options` for command `plugin:dialog|save`: `title` is not a string',
      ),
    );
    removeFakeBridge();
    await expect(saveFileDialog({ filters: [] })).rejects.toEqual(
      new CommandError(saveDialogCommand, 'The command bridge is not available.'),
    );
  });
});

describe('writeTextFile', () => {
  it('sends the path and the whole text as they are and resolves with nothing', async () => {
    const bridge = installFakeBridge({ write_text_file: () => null });
    const text = '\uFEFF[SETTINGS]\r\nTimeZone=+01:00\r\n';
    await expect(writeTextFile('/home/ana/Route A.txt', text)).resolves.toBeUndefined();
    expect(bridge.callsOf('write_text_file')).toEqual([{ path: '/home/ana/Route A.txt', text }]);
  });

  it('fails with the native sentence', async () => {
    const sentence =
      '“/home/ana” is a folder, so nothing was saved. Choose a file name, then try again.';
    installFakeBridge({
      write_text_file: () => {
        throw sentence;
      },
    });
    await expect(writeTextFile('/home/ana', 'x')).rejects.toMatchObject({
      command: 'write_text_file',
      sentence,
    });
  });
});

describe('invokeCommand', () => {
  it.each([
    { what: 'a sentence', rejection: 'No logger is mounted.', sentence: 'No logger is mounted.' },
    { what: 'an Error', rejection: new Error('bridge closed'), sentence: 'bridge closed' },
    { what: 'an object', rejection: { code: 5 }, sentence: unexplainedFailure },
    { what: 'nothing', rejection: undefined, sentence: unexplainedFailure },
  ])('fails with a CommandError naming the command for $what', async ({ rejection, sentence }) => {
    const invoke = vi.fn(() => Promise.reject(rejection));
    window.__VELTRANA_BRIDGE__ = { invoke };
    const failure = await invokeCommand('eject_device_volume', { deviceId: 'r7350' }).catch(
      (error: unknown) => error,
    );
    expect(failure).toBeInstanceOf(CommandError);
    expect(failure).toMatchObject({ command: 'eject_device_volume', sentence });
  });

  it('fails the same way when the bridge throws instead of rejecting', async () => {
    window.__VELTRANA_BRIDGE__ = {
      invoke: () => {
        throw new TypeError('postMessage is not a function');
      },
    };
    await expect(invokeCommand('list_profiles')).rejects.toEqual(
      new CommandError('list_profiles', 'postMessage is not a function'),
    );
  });
});

describe('askAhead', () => {
  const part = { listing: '1', from: 0, count: 500 };
  const nextTask = () => new Promise((resolve) => setTimeout(resolve, 0));

  it('answers the first identical query of the same task, and asks anew for any other', async () => {
    let asked = 0;
    const bridge = installFakeBridge({ list_profiles: () => [`answer ${++asked}`] });
    askAhead(() => [listProfiles('r7350', part)]);
    const taken = listProfiles('r7350', part);
    const again = listProfiles('r7350', part);
    const otherDevice = listProfiles('r9000', part);
    expect(await Promise.all([taken, again, otherDevice])).toEqual([
      ['answer 1'],
      ['answer 2'],
      ['answer 3'],
    ]);
    expect(bridge.callsOf('list_profiles')).toHaveLength(3);
  });

  it('keeps no answer past the task that asked, so a later query is never answered from before', async () => {
    const bridge = installFakeBridge({ list_profiles: () => [] });
    askAhead(() => [listProfiles('r7350', part)]);
    await nextTask();
    await listProfiles('r7350', part);
    expect(bridge.callsOf('list_profiles')).toHaveLength(2);
  });

  it('hands a failure to the query that takes it, and drops one nobody takes', async () => {
    installFakeBridge({
      list_profiles: () => Promise.reject('The profile folder cannot be read.'),
    });
    askAhead(() => [listProfiles('r7350', part), listProfiles('r9000', part)]);
    await expect(listProfiles('r7350', part)).rejects.toEqual(
      new CommandError('list_profiles', 'The profile folder cannot be read.'),
    );
    // The other failure reaches nobody, and is no unhandled rejection either.
    await nextTask();
  });
});

describe('the tags of loggers', () => {
  it('names the logger by both identities, null where its record has none, and sends the tag as typed', async () => {
    const stored = { fileSystemUuid: null, serial: 'SN-3', tag: 'Fox F3' };
    const bridge = installFakeBridge({
      set_logger_tag: () => stored,
      list_logger_tags: () => [stored],
    });
    await expect(setLoggerTag('r7350', { serial: 'SN-3' }, ' Fox F3 ')).resolves.toEqual(stored);
    await setLoggerTag('r7350', { fileSystemUuid: '1A2B-3C4D', serial: null }, '');
    expect(bridge.callsOf('set_logger_tag')).toEqual([
      { deviceId: 'r7350', fileSystemUuid: null, serial: 'SN-3', tag: ' Fox F3 ' },
      { deviceId: 'r7350', fileSystemUuid: '1A2B-3C4D', serial: null, tag: '' },
    ]);
    await expect(listLoggerTags('r7350')).resolves.toEqual([stored]);
    expect(bridge.callsOf('list_logger_tags')).toEqual([{ deviceId: 'r7350' }]);
  });
});

// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { nativeEventsAvailable, onNativeEvent } from './bridge';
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

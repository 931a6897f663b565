import { expect, test } from 'vitest';
import { AppSession, sleep } from '../harness';
import { startUdisksStack } from '../udisks';
import { deviceId } from './ui';

test('eject a read-only udisks logger', async () => {
  const stack = await startUdisksStack();
  const app = await AppSession.launch({ env: { DBUS_SYSTEM_BUS_ADDRESS: stack.busAddress } });
  try {
    const rw = await stack.plugIn('R-7350');
    const ro = await stack.plugIn('R-7350', { readOnly: true });
    await sleep(2000);
    for (const logger of [rw, ro]) {
      const started = performance.now();
      let outcome;
      try {
        outcome = await Promise.race([
          app.invoke('eject_device_drive', { deviceId, path: logger.mountPoint }),
          sleep(20_000).then(() => 'timeout'),
        ]);
      } catch (error) {
        outcome = `threw ${String(error)}`;
      }
      console.log(`${logger.mountPoint}: ${JSON.stringify(outcome)} after ${(performance.now() - started).toFixed(0)} ms; mounted ${JSON.stringify(stack.mountPointsOf(logger.device))} loop ${stack.hasLoop(logger.device)}`);
      console.log(`pid ${app.appPid()} status ${app.exitStatus()} stderr: ${app.stderr().slice(-2000)}`);
    }
    console.log(`driver: ${app.driverOutput().slice(-2000)}`);
  } finally {
    await app.close();
    await stack.unplugAll();
    await stack.stop();
  }
  expect(true).toBe(true);
}, 120_000);

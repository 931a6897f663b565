// The udisks stack the end-to-end tests run against holds the machine's loop devices alone. Another
// run's stack, on this machine at the same time, would list this one's loggers as loggers that are not
// mounted (their mounts are in another namespace), and each udisksd would follow the other's udevd.
import { afterEach, describe, expect, test } from 'vitest';
import { startUdisksStack, udisksUnavailable, UdisksStack } from './udisks';

const unavailable = udisksUnavailable();
if (unavailable) console.warn(`SKIPPING the tests of the udisks stack: ${unavailable}`);

describe.skipIf(unavailable !== undefined)('the udisks stack', () => {
  // Each stack with its start: one still waiting for the lock is stopped once its start has ended.
  const stacks: { stack: UdisksStack; started: Promise<unknown> }[] = [];

  afterEach(async () => {
    for (const { stack, started } of stacks.splice(0)) {
      await started.catch(() => undefined);
      await stack.stop();
    }
  });

  test("a second stack starts only once the first has stopped, and sees none of the first's loggers", async () => {
    const first = await startUdisksStack();
    stacks.push({ stack: first, started: Promise.resolve() });
    const mounted = [await first.plugIn('R-7350'), await first.plugIn('R-7350')];
    expect(await first.devicesLabelled('R-7350')).toEqual(
      mounted.map(({ device }) => device).sort(),
    );

    const events: string[] = [];
    const second = new UdisksStack();
    const starting = second.start().then(() => events.push('second started'));
    stacks.push({ stack: second, started: starting });
    // The first goes on with its loggers as a test file does: a third plugged in, all pulled out.
    await first.plugIn('R-7350');
    await first.unplugAll();
    events.push('first stopping');
    await first.stop();
    await starting;
    expect(events).toEqual(['first stopping', 'second started']);

    const own = await second.plugIn('R-7350');
    expect(await second.devicesLabelled('R-7350')).toEqual([own.device]);
  });
});

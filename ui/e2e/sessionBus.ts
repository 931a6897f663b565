// A private session bus for the tests that need one (reveal's file manager, the settings portal, one
// instance per session), so that no test ever talks to the machine's own desktop session.
import { spawn, type ChildProcess } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export interface SessionBus {
  /** The address to give programs as DBUS_SESSION_BUS_ADDRESS. */
  address: string;
  /** The bus's process; the test stops it, by pid, like everything else it started. */
  process: ChildProcess;
}

/**
 * Starts a session bus and resolves with its address once it listens. It starts no service on demand:
 * every service a test needs, the test starts itself. A desktop's session bus would start the
 * accessibility bus when a program asks for it, and that one outlives the test's bus for a moment and
 * announces itself on the shared display, where the next test's program would find it. The bus's
 * configuration and socket live in a folder of their own, removed when the bus ends.
 */
export async function startSessionBus(): Promise<SessionBus> {
  const folder = mkdtempSync(join(tmpdir(), 'veltrana-session-bus-'));
  const config = join(folder, 'session.conf');
  writeFileSync(
    config,
    `<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=${folder}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
`,
  );
  const bus = spawn(
    'dbus-daemon',
    [`--config-file=${config}`, '--nofork', '--nopidfile', '--print-address=1'],
    { stdio: ['ignore', 'pipe', 'ignore'] },
  );
  bus.once('exit', () => rmSync(folder, { recursive: true, force: true }));
  const address = await new Promise<string>((resolve, reject) => {
    let output = '';
    bus.stdout!.on('data', (chunk: Buffer) => {
      output += chunk.toString();
      if (output.includes('\n')) resolve(output.trim());
    });
    bus.once('exit', (code) => reject(new Error(`dbus-daemon ended with ${code}`)));
  });
  return { address, process: bus };
}

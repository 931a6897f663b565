// A private session bus for the tests that need one (reveal's file manager, the settings portal, one
// instance per session), so that no test ever talks to the machine's own desktop session.
import { spawn, type ChildProcess } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { createServer, type Socket } from 'node:net';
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

export interface SilentBus {
  /** The address to give programs as DBUS_SESSION_BUS_ADDRESS. */
  address: string;
  /** Resolves once a program has connected: it then waits for an answer that never comes. */
  connected: Promise<void>;
  /** Closes the connections and the socket, and removes its folder. */
  stop(): Promise<void>;
}

/**
 * A session bus that has stalled: its socket accepts every connection and never sends a byte, as a bus
 * that hangs does. Nothing is started; the socket lives in this test process, in a folder of its own.
 */
export async function startSilentSessionBus(): Promise<SilentBus> {
  const folder = mkdtempSync(join(tmpdir(), 'veltrana-silent-bus-'));
  const path = join(folder, 'bus');
  const sockets: Socket[] = [];
  let firstConnection!: () => void;
  const connected = new Promise<void>((resolve) => (firstConnection = resolve));
  const server = createServer((socket) => {
    sockets.push(socket);
    socket.on('error', () => {}); // the program hangs up when it gives up waiting
    firstConnection();
  });
  await new Promise<void>((resolve, reject) => {
    server.once('error', reject);
    server.listen(path, resolve);
  });
  return {
    address: `unix:path=${path}`,
    connected,
    stop: async () => {
      for (const socket of sockets) socket.destroy();
      await new Promise<void>((resolve) => server.close(() => resolve()));
      rmSync(folder, { recursive: true, force: true });
    },
  };
}

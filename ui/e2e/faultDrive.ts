// The logger's drive as a slow FUSE drive (tests/faultfs): its daemon passes a backing folder through to
// a mount point under the drive root and holds or fails operations on command through its control
// socket. Mounted only inside the private mount namespace of scripts/e2e.sh, like the tmpfs drives.
import { spawn, type ChildProcess } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, rmSync, rmdirSync } from 'node:fs';
import { createConnection } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { checkPrivateMountNamespace, driveRoot } from './drives';
import { appBinary } from './harness';

/** The daemon of the build the tested program comes from; VELTRANA_FAULTFS names another one. */
export function faultfsBinary(): string {
  return (
    process.env.VELTRANA_FAULTFS ??
    join(dirname(appBinary()), '..', '..', 'tests', 'faultfs', 'faultfs')
  );
}

export class FaultDrive {
  private constructor(
    private readonly daemon: ChildProcess,
    private readonly scratch: string,
    /** Where the program sees the drive. */
    readonly path: string,
    /** The folder behind it: what really reached the drive. */
    readonly backing: string,
    private readonly socket: string,
  ) {}

  /** Mounts the drive as `name` under the drive root, which hideHostMedia must have hidden already. */
  static async mount(name = 'R-7350'): Promise<FaultDrive> {
    const check = checkPrivateMountNamespace();
    if (!check.isPrivate) throw new Error(`refusing to mount anything: ${check.reason}`);
    const scratch = mkdtempSync(join(tmpdir(), 'veltrana-faultfs-'));
    const backing = join(scratch, 'backing');
    mkdirSync(backing);
    const path = join(driveRoot, name);
    mkdirSync(path, { recursive: true });
    const socket = join(scratch, 'control.sock');
    const daemon = spawn(
      faultfsBinary(),
      ['--backing', backing, '--mount', path, '--control', socket],
      {
        stdio: ['ignore', 'pipe', 'inherit'],
      },
    );
    const first = await new Promise<string>((resolve) => {
      let text = '';
      daemon.stdout?.on('data', (chunk: Buffer) => {
        text += chunk.toString();
        if (text.includes('\n')) resolve(text.split('\n')[0]);
      });
      daemon.once('exit', () => resolve(text || 'error: the daemon ended at start'));
    });
    const drive = new FaultDrive(daemon, scratch, path, backing, socket);
    if (first !== 'ready') {
      await drive.unmount();
      throw new Error(`faultfs did not start: ${first}`);
    }
    return drive;
  }

  /** Sends one control command and returns its reply without the leading "ok". */
  async control(command: string): Promise<string> {
    const reply = await new Promise<string>((resolve, reject) => {
      const connection = createConnection(this.socket);
      let text = '';
      connection.on('data', (chunk) => {
        text += chunk.toString();
        if (text.includes('\n')) {
          connection.end();
          resolve(text.split('\n')[0]);
        }
      });
      connection.on('error', reject);
      connection.write(`${command}\n`);
    });
    if (reply !== 'ok' && !reply.startsWith('ok '))
      throw new Error(`faultfs: ${command}: ${reply}`);
    return reply.slice(3);
  }

  /** Adds a rule and returns its id. */
  async rule(rule: string): Promise<string> {
    return this.control(`rule ${rule}`);
  }

  async fired(id: string): Promise<number> {
    return Number(await this.control(`fired id=${id}`));
  }

  /** Stops the daemon it started (which unmounts the drive) and removes its folders. */
  async unmount(): Promise<void> {
    if (this.daemon.exitCode === null && this.daemon.signalCode === null) {
      const ended = new Promise<void>((resolve) => this.daemon.once('exit', () => resolve()));
      this.daemon.kill('SIGTERM');
      await ended;
    }
    if (existsSync(this.path)) rmdirSync(this.path);
    rmSync(this.scratch, { recursive: true, force: true });
  }
}

// Drives the real program in its real window: WebKitWebDriver starts the automation build of the
// executable with a fresh HOME, and the tests talk to the page through WebDriver. Every session gets its
// own temporary folder (HOME, stand-ins for the desktop programs, the program's exit status and stderr)
// that is removed again when the session ends.
import { spawn, execFileSync, type ChildProcess } from 'node:child_process';
import {
  chmodSync,
  existsSync,
  mkdirSync,
  mkdtempSync,
  readFileSync,
  readdirSync,
  readlinkSync,
  realpathSync,
  rmSync,
  writeFileSync,
} from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { Capabilities, WebDriver, type WebElement } from 'selenium-webdriver';
import { Executor, HttpClient } from 'selenium-webdriver/http';

export const repoRoot = fileURLToPath(new URL('../..', import.meta.url));
export const screenshotDir = join(repoRoot, 'build', 'e2e-screenshots');

/** The automation build of the program; VELTRANA_APP_BINARY names another one. */
export function appBinary(): string {
  return (
    process.env.VELTRANA_APP_BINARY ??
    join(repoRoot, 'build', 'release', 'src', 'main', 'veltrana_config_app_automation')
  );
}

/**
 * The desktop's stand-ins for one session. No file manager serves FileManager1 (the session bus that the
 * program is given answers nowhere unless a test brings its own), so reveal goes to the default handler
 * for folders: `folder-handler`, registered as the user's default in the session's HOME. It records its
 * arguments and stays running for as many seconds as set for it. The system bus answers nowhere either,
 * unless a test brings one with udisks on it: the machine's own drives are never ejected by a test.
 */
export const desktopPrograms = ['folder-handler'] as const;
export type DesktopProgram = (typeof desktopPrograms)[number];

/** The handlers the machine registers for folders: the session removes them, so only its own is used. */
function installedFolderHandlers(): string[] {
  const handlers = new Set<string>();
  for (const root of (process.env.XDG_DATA_DIRS ?? '/usr/local/share:/usr/share').split(':')) {
    const cache = readIfExists(join(root, 'applications', 'mimeinfo.cache'));
    const line = cache.split('\n').find((entry) => entry.startsWith('inode/directory='));
    for (const name of line?.slice('inode/directory='.length).split(';') ?? []) {
      if (name !== '') handlers.add(name);
    }
  }
  return [...handlers];
}

function writeFolderHandlerChoice(home: string, registered: boolean): void {
  const removed = installedFolderHandlers();
  if (!registered) removed.push('veltrana-test-folder-handler.desktop');
  const config = join(home, '.config');
  mkdirSync(config, { recursive: true });
  writeFileSync(
    join(config, 'mimeapps.list'),
    `[Default Applications]\ninode/directory=${registered ? 'veltrana-test-folder-handler.desktop' : ''}\n` +
      `[Removed Associations]\ninode/directory=${removed.join(';')};\n`,
  );
}

function installFolderHandler(home: string, bin: string): void {
  const applications = join(home, '.local', 'share', 'applications');
  mkdirSync(applications, { recursive: true });
  writeFileSync(
    join(applications, 'veltrana-test-folder-handler.desktop'),
    `[Desktop Entry]\nType=Application\nName=Folders\nExec=${join(bin, 'folder-handler')} %u\n` +
      'MimeType=inode/directory;\nNoDisplay=true\n',
  );
  writeFolderHandlerChoice(home, true);
}

/**
 * The zone and language the program runs in, whatever the machine's. The zone is far from UTC, where
 * most test machines are: a test that works out a shown time or a day in its own process instead of in
 * the page then fails on any machine for most of the day, not only on one in another zone or near
 * midnight. C.UTF-8 is the one locale every machine has; one that the C library does not know makes
 * GTK warn on the program's standard error. A test may pass others through `env`.
 */
const programLocale = { TZ: 'Pacific/Kiritimati', LANG: 'C.UTF-8', LC_ALL: 'C.UTF-8' };

/**
 * A locale in which LANGUAGE chooses the language of the program's messages: C.UTF-8 did on glibc 2.36
 * (Debian 12), but later releases treat it as C, where gettext ignores LANGUAGE, and a minimal system
 * has no other locale. Made with localedef from the locales package's sources into a folder of its own
 * (LOCPATH); `env` is what a session adds to its environment, `remove` takes the folder away.
 */
export function makeMessagesLocale(): { env: Record<string, string>; remove: () => void } {
  const folder = mkdtempSync(join(tmpdir(), 'veltrana-e2e-locale-'));
  try {
    execFileSync('localedef', ['-i', 'en_US', '-f', 'UTF-8', join(folder, 'en_US.UTF-8')], {
      stdio: 'ignore',
    });
  } catch (error) {
    rmSync(folder, { recursive: true, force: true });
    throw error;
  }
  return {
    env: { LOCPATH: folder, LANG: 'en_US.UTF-8', LC_ALL: 'en_US.UTF-8' },
    remove: () => rmSync(folder, { recursive: true, force: true }),
  };
}

export interface InvokeOutcome {
  ok: boolean;
  value: unknown;
}

/** An argument record sent as raw bytes: the page turns it into a Uint8Array before the call. */
export interface BytesPayload {
  bytes: number[];
}

export interface LaunchOptions {
  /** The executable to start; the automation build of the program unless given. */
  binary?: string;
  /** Command-line arguments for it (the program takes none; other browsers may need some). */
  args?: string[];
  /** Whether to wait for the page's bridge and root element before handing the session out. */
  waitForPage?: boolean;
  /** More environment for the program: a bus with udisks on it, GTK_THEME for the dark theme. */
  env?: Record<string, string>;
}

function shellQuote(text: string): string {
  return `'${text.replaceAll("'", `'\\''`)}'`;
}

export function sleep(ms: number): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

/**
 * Polls `probe` until it gives a value other than undefined. The deadline is kept on the monotonic
 * clock: the wall clock can step forward (a virtual machine resumed from a snapshot does), and a
 * deadline on it would then end a wait that has barely begun. selenium's own `driver.wait` keeps its
 * deadline on the wall clock, so the tests wait through this instead.
 */
/** Waits until every animation on the page has finished: a dialog's fade-in, before a picture or a check. */
export async function untilAnimationsFinish(app: AppSession): Promise<void> {
  await waitUntil(
    async () =>
      ((await app.driver.executeScript(
        "return document.getAnimations().every((a) => a.playState === 'finished');",
      )) as boolean) || undefined,
    5_000,
    'the page to finish its animations',
  );
}

export async function waitUntil<T>(
  probe: () => T | undefined | Promise<T | undefined>,
  timeoutMs: number,
  what: string,
): Promise<T> {
  const deadline = performance.now() + timeoutMs;
  for (;;) {
    const value = await probe();
    if (value !== undefined) return value;
    if (performance.now() > deadline)
      throw new Error(`timed out after ${timeoutMs} ms waiting for ${what}`);
    await sleep(50);
  }
}

/** The first element matching `css`, once there is one. */
export function elementLocated(
  session: AppSession,
  css: string,
  timeoutMs: number,
): Promise<WebElement> {
  return waitUntil(
    async () => (await session.driver.findElements({ css }))[0],
    timeoutMs,
    `an element "${css}"`,
  );
}

function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const address = server.address();
      const port = typeof address === 'object' && address ? address.port : 0;
      server.close(() => resolve(port));
    });
  });
}

interface ProcessEntry {
  pid: number;
  ppid: number;
}

function listProcesses(): ProcessEntry[] {
  const entries: ProcessEntry[] = [];
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      // The command name in parentheses may hold blanks; the fields after its closing one are fixed.
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      entries.push({ pid: Number(name), ppid: Number(fields[1]) });
    } catch {
      // The process ended while the list was read.
    }
  }
  return entries;
}

/** The pids of every descendant of `root` (not `root` itself). */
export function descendantsOf(root: number): number[] {
  const processes = listProcesses();
  const found: number[] = [];
  const queue = [root];
  while (queue.length > 0) {
    const parent = queue.shift();
    for (const entry of processes) {
      if (entry.ppid === parent) {
        found.push(entry.pid);
        queue.push(entry.pid);
      }
    }
  }
  return found;
}

export function isAlive(pid: number): boolean {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    return stat.slice(stat.lastIndexOf(')') + 2)[0] !== 'Z';
  } catch {
    return false;
  }
}

function executablePath(pid: number): string | undefined {
  try {
    return readlinkSync(`/proc/${pid}/exe`);
  } catch {
    return undefined;
  }
}

// Calls the bridge in the page as the page's invokeCommand does, and reports how its promise settled:
// what the native side answers, before the page makes a CommandError of a failure. A rejection value
// that is not a string is described, so a test can tell it apart.
const invokeScript = `
  const done = arguments[arguments.length - 1];
  const invokeCommand = (command, args = {}) => {
    const bridge = window.__VELTRANA_BRIDGE__;
    if (!bridge) return Promise.reject('The command bridge is not available.');
    try {
      return bridge.invoke(command, args);
    } catch (error) {
      return Promise.reject(error);
    }
  };
  const command = arguments[0];
  const record = arguments[1];
  const describe = (error) =>
    typeof error === 'string' ? error : { notAString: String(error), type: typeof error };
  let call;
  if (record === null) call = invokeCommand(command);
  else if (record && Array.isArray(record.bytes)) call = invokeCommand(command, new Uint8Array(record.bytes));
  else call = invokeCommand(command, record.value);
  call.then(
    (value) => done({ ok: true, value: value === undefined ? null : value, json: JSON.stringify(value) }),
    (error) => done({ ok: false, value: describe(error), json: JSON.stringify(describe(error)) }),
  );
`;

export class AppSession {
  private exitStatusValue: number | undefined;
  private knownAppPid: number | undefined;
  /**
   * The processes the driver started for this session, as they were once the page was up: the wrapper,
   * its keeper, the program and WebKit's processes. A driver that kills the wrapper at the session's end
   * leaves the others to init, where the driver's descendants no longer reach them.
   */
  private sessionTree: number[] = [];

  private constructor(
    readonly driver: WebDriver,
    readonly driverProcess: ChildProcess,
    /** The session's temporary folder; HOME and the stand-in programs live in it. */
    readonly dir: string,
    readonly home: string,
    readonly binary: string,
    private readonly driverLog: string[],
  ) {}

  /**
   * Starts WebKitWebDriver with the session's environment (the program it starts inherits it: HOME,
   * PATH with the stand-ins first, an in-memory GSettings backend) and opens a session on the program.
   */
  static async launch(options: LaunchOptions = {}): Promise<AppSession> {
    const binary = options.binary ?? appBinary();
    if (!existsSync(binary)) {
      throw new Error(
        `${binary} does not exist: build it with -DVELTRANA_AUTOMATION=ON or set VELTRANA_APP_BINARY`,
      );
    }
    const dir = mkdtempSync(join(tmpdir(), 'veltrana-e2e-'));
    const home = join(dir, 'home');
    const bin = join(dir, 'bin');
    const runtime = join(dir, 'run');
    mkdirSync(home);
    mkdirSync(bin);
    mkdirSync(runtime, { mode: 0o700 });
    for (const program of desktopPrograms) {
      const script = `#!/bin/sh
dir=${shellQuote(dir)}
{ printf '%s' "$(basename "$0")"; for argument in "$@"; do printf '\\t%s' "$argument"; done; printf '\\n'; } >> "$dir/program-calls.log"
sleep "$(cat "$dir/bin/$(basename "$0").seconds" 2>/dev/null || echo 0)"
`;
      writeFileSync(join(bin, program), script);
      chmodSync(join(bin, program), 0o755);
    }
    installFolderHandler(home, bin);
    // WebKitWebDriver is the program's parent and keeps its exit status; this wrapper in between records
    // it (a signal shows as 128 + the signal's number) together with the program's standard error. The
    // recording is done by a keeper the wrapper starts and waits for, not by the wrapper itself: some
    // WebKitWebDriver releases (Debian 13's) kill the process they started, the wrapper, as soon as the
    // session ends, while the program is still closing its window. The keeper keeps the wrapper's
    // standard input, which an asynchronous list would otherwise get from /dev/null.
    const wrapper = join(dir, 'app.sh');
    writeFileSync(
      wrapper,
      `#!/bin/sh
trap : TERM INT HUP
(
  trap : TERM INT HUP
  ${shellQuote(binary)} "$@" 2>>${shellQuote(join(dir, 'app.stderr'))}
  echo $? > ${shellQuote(join(dir, 'app.status.partial'))}
  mv ${shellQuote(join(dir, 'app.status.partial'))} ${shellQuote(join(dir, 'app.status'))}
) <&0 &
keeper=$!
while kill -0 "$keeper" 2>/dev/null; do wait "$keeper"; done
`,
    );
    chmodSync(wrapper, 0o755);

    const env: NodeJS.ProcessEnv = {
      // The machine's language settings are left out: the program gets the session's own below.
      ...Object.fromEntries(
        Object.entries(process.env).filter(
          ([name]) => name !== 'LANGUAGE' && name !== 'TZ' && !name.startsWith('LC_'),
        ),
      ),
      ...programLocale,
      HOME: home,
      PATH: `${bin}:${process.env.PATH ?? '/usr/bin:/bin'}`,
      GSETTINGS_BACKEND: 'memory',
      XDG_RUNTIME_DIR: runtime,
      NO_AT_BRIDGE: '1',
      // Several sessions may run at once, beside a copy of the program the developer has open.
      VELTRANA_AUTOMATION_SEPARATE_INSTANCE: '1',
      // Buses that answer nowhere: no file manager, no udisks, unless the test gives its own.
      DBUS_SESSION_BUS_ADDRESS: `unix:path=${join(dir, 'no-session-bus')}`,
      DBUS_SYSTEM_BUS_ADDRESS: `unix:path=${join(dir, 'no-system-bus')}`,
      ...options.env,
    };
    for (const name of [
      'USERPROFILE',
      'XDG_CONFIG_HOME',
      'XDG_DATA_HOME',
      'XDG_CACHE_HOME',
      'XDG_STATE_HOME',
    ]) {
      delete env[name];
    }

    const port = await freePort();
    const driverLog: string[] = [];
    const driverProcess = spawn('WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1'], {
      env,
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    driverProcess.stdout?.on('data', (chunk: Buffer) => driverLog.push(chunk.toString()));
    driverProcess.stderr?.on('data', (chunk: Buffer) => driverLog.push(chunk.toString()));
    const url = `http://127.0.0.1:${port}`;

    let driver: WebDriver | undefined;
    let session: AppSession | undefined;
    try {
      await waitUntil(
        async () => {
          if (driverProcess.exitCode !== null) throw new Error('WebKitWebDriver ended at start');
          try {
            const response = await fetch(`${url}/status`);
            return response.ok ? true : undefined;
          } catch {
            return undefined;
          }
        },
        10_000,
        'WebKitWebDriver to listen',
      );
      const capabilities = new Capabilities({
        'webkitgtk:browserOptions': { binary: wrapper, args: options.args ?? [] },
      });
      driver = WebDriver.createSession(new Executor(new HttpClient(url)), capabilities);
      await driver.getSession();
      session = new AppSession(driver, driverProcess, dir, home, binary, driverLog);
      await driver.manage().setTimeouts({ script: 30_000 });
      if (options.waitForPage ?? true) await session.waitForPage();
      session.knownAppPid = session.appPid();
      if (driverProcess.pid !== undefined) session.sessionTree = descendantsOf(driverProcess.pid);
      return session;
    } catch (error) {
      const details = [
        error instanceof Error ? error.message : String(error),
        `WebKitWebDriver said: ${driverLog.join('').trim() || '(nothing)'}`,
        `the program's stderr: ${readIfExists(join(dir, 'app.stderr')).trim() || '(nothing)'}`,
      ].join('\n');
      if (session) await session.close();
      else await stopDriver(driverProcess, dir);
      throw new Error(details);
    }
  }

  /** Waits until the page has its bridge and has rendered into #root. */
  async waitForPage(timeoutMs = 20_000): Promise<void> {
    await waitUntil(
      async () =>
        (await this.driver.executeScript(
          `return document.readyState === 'complete' && !!window.__VELTRANA_BRIDGE__ &&
             !!document.getElementById('root') && document.getElementById('root').childElementCount > 0;`,
        )) === true || undefined,
      timeoutMs,
      'the page to start',
    );
  }

  /**
   * Calls `command` through the page's invokeCommand. `args` undefined sends no record (invokeCommand
   * then sends an empty one); a BytesPayload sends raw bytes.
   */
  async invoke(
    command: string,
    args?: Record<string, unknown> | BytesPayload,
  ): Promise<InvokeOutcome> {
    const { ok, value } = await this.invokeInPage(command, args);
    return { ok, value };
  }

  /**
   * Like invoke, but the result as JSON text made in the page: WebDriver's own transport does not keep
   * the order of an object's keys, which is part of the records' contract.
   */
  async invokeAsJson(command: string, args?: Record<string, unknown>): Promise<string> {
    const outcome = await this.invokeInPage(command, args);
    if (!outcome.ok) throw new Error(`${command} failed: ${JSON.stringify(outcome.value)}`);
    return outcome.json;
  }

  private async invokeInPage(
    command: string,
    args: Record<string, unknown> | BytesPayload | undefined,
  ): Promise<InvokeOutcome & { json: string }> {
    const record =
      args === undefined
        ? null
        : 'bytes' in args && Array.isArray(args.bytes)
          ? args
          : { value: args };
    return (await this.driver.executeAsyncScript(
      invokeScript,
      command,
      record,
    )) as InvokeOutcome & {
      json: string;
    };
  }

  /** The pid of the program itself (not the wrapper, not WebKit's helper processes). */
  appPid(): number | undefined {
    if (this.knownAppPid !== undefined && isAlive(this.knownAppPid)) return this.knownAppPid;
    const wanted = realpathSync(this.binary);
    return descendantsOf(this.driverProcess.pid ?? -1).find(
      (pid) => executablePath(pid) === wanted,
    );
  }

  /** The program's exit status once it has ended, recorded by the wrapper. */
  exitStatus(): number | undefined {
    if (this.exitStatusValue === undefined) {
      const text = readIfExists(join(this.dir, 'app.status')).trim();
      if (text !== '') this.exitStatusValue = Number(text);
    }
    return this.exitStatusValue;
  }

  waitForExit(timeoutMs = 15_000): Promise<number> {
    return waitUntil(() => this.exitStatus(), timeoutMs, 'the program to end');
  }

  /**
   * Runs `action`, which ends the program (WebDriver's Close Window, a click that closes the window),
   * and returns the program's exit status. The window can go before WebDriver's answer to the action
   * has come back, and the answer is then lost ("Could not parse script result", a session that is
   * gone): an error of the action counts only when the program does not end.
   */
  async endThrough(action: () => Promise<unknown>, timeoutMs = 15_000): Promise<number> {
    try {
      await action();
    } catch (error) {
      try {
        return await this.waitForExit(timeoutMs);
      } catch {
        throw error;
      }
    }
    return this.waitForExit(timeoutMs);
  }

  /** What WebKitWebDriver printed so far. */
  driverOutput(): string {
    return this.driverLog.join('');
  }

  /** What the program wrote to its standard error so far. */
  stderr(): string {
    return readIfExists(join(this.dir, 'app.stderr'));
  }

  /** Every call of a stand-in desktop program so far: the program's name, then its arguments. */
  programCalls(): string[][] {
    return readIfExists(join(this.dir, 'program-calls.log'))
      .split('\n')
      .filter((line) => line !== '')
      .map((line) => line.split('\t'));
  }

  /** Makes the stand-in for `program` stay running for `seconds` from now on. */
  setProgramSeconds(program: DesktopProgram, seconds: number): void {
    writeFileSync(join(this.dir, 'bin', `${program}.seconds`), `${seconds}\n`);
  }

  /** Whether the session's folder handler is the desktop's default; unregistered, none handles folders. */
  registerFolderHandler(registered: boolean): void {
    writeFolderHandlerChoice(this.home, registered);
  }

  /** Saves a screenshot of the page under build/e2e-screenshots/ and returns its path. */
  async screenshot(name: string): Promise<string> {
    mkdirSync(screenshotDir, { recursive: true });
    const path = join(screenshotDir, `${name}.png`);
    // The web view takes the picture after its next paint, and a page at rest may not paint again
    // by itself: while the picture is pending, a 1 px blank strip at the window's bottom is shown
    // and taken away again on each animation frame, so that a paint comes.
    const picture = this.driver.takeScreenshot();
    let taken = false;
    void picture.then(
      () => (taken = true),
      () => (taken = true),
    );
    for (let attempt = 0; !taken && attempt < 40; attempt++) {
      await Promise.race([picture, sleep(500)]);
      if (!taken) await this.driver.executeScript(repaintScript);
    }
    writeFileSync(path, Buffer.from(await picture, 'base64'));
    return path;
  }

  /** Ends the session, the driver and whatever of the program is left, and removes the folder. */
  async close(): Promise<void> {
    try {
      await Promise.race([this.driver.quit(), sleep(10_000)]);
    } catch {
      // The program may have ended already; the driver is stopped below either way.
    }
    await stopDriver(this.driverProcess, this.dir, this.sessionTree);
  }
}

// Makes the page paint without changing what a finished picture shows: a strip that comes and goes.
const repaintScript = `
  const strip = document.createElement('div');
  strip.style.cssText = 'position:fixed;left:0;bottom:0;width:1px;height:1px;background:transparent;outline:1px solid transparent';
  document.body.appendChild(strip);
  requestAnimationFrame(() => strip.remove());
`;

function readIfExists(path: string): string {
  try {
    return readFileSync(path, 'utf8');
  } catch {
    return '';
  }
}

async function stopDriver(
  driverProcess: ChildProcess,
  dir: string,
  sessionTree: readonly number[] = [],
): Promise<void> {
  const leftovers = [
    ...new Set([
      ...(driverProcess.pid === undefined ? [] : descendantsOf(driverProcess.pid)),
      ...sessionTree,
    ]),
  ];
  if (driverProcess.exitCode === null && driverProcess.signalCode === null) {
    const ended = new Promise<void>((resolve) => driverProcess.once('exit', () => resolve()));
    driverProcess.kill('SIGTERM');
    await Promise.race([ended, sleep(5_000)]);
    if (driverProcess.exitCode === null && driverProcess.signalCode === null)
      driverProcess.kill('SIGKILL');
  }
  // Only processes this session started are touched: the driver's own descendants and the session's
  // tree, still running. The program closing its window after the driver has gone gets a moment to end
  // by itself (its keeper then records its status), and is killed after that.
  for (let wait = 0; wait < 20 && leftovers.some(isAlive); wait++) await sleep(100);
  for (const pid of leftovers) {
    if (isAlive(pid)) {
      try {
        process.kill(pid, 'SIGKILL');
      } catch {
        // Ended meanwhile.
      }
    }
  }
  // The keeper writes the status file as the program ends: the folder goes once nothing writes to it.
  for (let wait = 0; wait < 20 && leftovers.some(isAlive); wait++) await sleep(100);
  if (!process.env.VELTRANA_E2E_KEEP) rmSync(dir, { recursive: true, force: true });
}

/** The ids of a process's mapped X11 windows, via xdotool (the virtual display has no window manager). */
export function visibleWindowIds(pid: number): string[] {
  try {
    return execFileSync('xdotool', ['search', '--onlyvisible', '--pid', String(pid)], {
      encoding: 'utf8',
      stdio: ['ignore', 'pipe', 'ignore'],
    })
      .split('\n')
      .filter((id) => id !== '');
  } catch {
    // xdotool ends with status 1 when no window matches.
    return [];
  }
}

/** The mapped X11 windows of a process, with their names. */
export function visibleWindowsOf(pid: number): { id: string; name: string }[] {
  // A window may close between the search and the look-up of its name; it is then no longer visible.
  return visibleWindowIds(pid).flatMap((id) => {
    try {
      const name = execFileSync('xdotool', ['getwindowname', id], { encoding: 'utf8' });
      return [{ id, name: name.replace(/\n$/, '') }];
    } catch {
      return [];
    }
  });
}

/**
 * Presses keys in the program's window, as a person does: the window gets the focus first, since the
 * virtual display has no window manager to give it.
 */
export function pressKeys(pid: number, keys: string): void {
  const [window] = visibleWindowsOf(pid);
  if (!window) throw new Error(`the program (pid ${pid}) shows no window to press ${keys} in`);
  execFileSync('xdotool', ['windowfocus', '--sync', window.id]);
  execFileSync('xdotool', ['key', '--clearmodifiers', keys]);
}

/** Waits for the chooser the program opens beside the windows `before`, and gives it the focus. */
async function focusNewChooser(pid: number, before: readonly string[], what: string) {
  const chooser = await waitUntil(
    () => visibleWindowIds(pid).find((id) => !before.includes(id)),
    10_000,
    what,
  );
  execFileSync('xdotool', ['windowfocus', '--sync', chooser]);
  return { chooser, isShown: () => visibleWindowIds(pid).includes(chooser) };
}

/**
 * Answers the GTK save chooser that the program opens once the windows `before` were listed, as a
 * person would: Escape when `path` is null, else the whole name field replaced by the absolute path and
 * Return. A path that exists makes the chooser ask before it replaces the file: `replace` answers that
 * question (Return takes the default, Replace; Escape keeps the file, and the chooser is then
 * cancelled). Waits until the chooser has closed.
 */
export async function answerSaveChooser(
  pid: number,
  before: readonly string[],
  path: string | null,
  replace?: boolean,
): Promise<void> {
  const { chooser, isShown } = await focusNewChooser(pid, before, 'the save chooser');
  if (path === null) {
    execFileSync('xdotool', ['key', 'Escape']);
  } else {
    // The name field has the focus, with the suggested name's stem selected: take all of it.
    execFileSync('xdotool', ['key', 'ctrl+a']);
    execFileSync('xdotool', ['type', '--delay', '20', path]);
    await sleep(300);
    execFileSync('xdotool', ['key', 'Return']);
    if (replace !== undefined) {
      const question = await waitUntil(
        () => visibleWindowIds(pid).find((id) => !before.includes(id) && id !== chooser),
        10_000,
        'the question whether to replace the file',
      );
      execFileSync('xdotool', ['windowfocus', '--sync', question]);
      execFileSync('xdotool', ['key', replace ? 'Return' : 'Escape']);
      if (!replace) {
        await waitUntil(
          () => (visibleWindowIds(pid).includes(question) ? undefined : true),
          10_000,
          'the question to close',
        );
        execFileSync('xdotool', ['windowfocus', '--sync', chooser]);
        execFileSync('xdotool', ['key', 'Escape']);
      }
    }
  }
  await waitUntil(() => (isShown() ? undefined : true), 10_000, 'the save chooser to close');
}

/**
 * Answers the GTK file chooser that the program opens once the windows `before` were listed, as a
 * person would: Escape when `path` is null, else Ctrl+L, the absolute path and Return. Waits until the
 * chooser has closed. No window manager runs on the virtual display, so xdotool gives it the focus.
 */
export async function answerFileChooser(
  pid: number,
  before: readonly string[],
  path: string | null,
): Promise<void> {
  const { chooser, isShown } = await focusNewChooser(pid, before, 'the file chooser');
  if (path === null) execFileSync('xdotool', ['key', 'Escape']);
  else await typeLocation(chooser, path, isShown);
  await waitUntil(() => (isShown() ? undefined : true), 10_000, 'the file chooser to close');
}

/**
 * Types `path` into the chooser's location field (Ctrl+L) and presses Return until the chooser is gone.
 * The field may first take Return to close its list of completions. Each press goes to the chooser, focused
 * again first: a press made while it was closing would land in the window below, on whatever the page
 * focused meanwhile (the Close of a dialog that the answer opened).
 */
async function typeLocation(chooser: string, path: string, isShown: () => boolean): Promise<void> {
  execFileSync('xdotool', ['key', 'ctrl+l']);
  execFileSync('xdotool', ['type', '--delay', '20', path]);
  // The field completes what is typed inline, the added part selected: a folder's children that share
  // a start ("Volume ") would be chosen with it, and the folder chooser makes a folder it does not find.
  await sleep(300);
  execFileSync('xdotool', ['key', 'Delete']);
  for (let attempt = 0; attempt < 3; attempt += 1) {
    await sleep(300);
    if (!isShown()) return;
    try {
      execFileSync('xdotool', ['windowfocus', '--sync', chooser], { stdio: 'ignore' });
    } catch {
      return;
    }
    execFileSync('xdotool', ['key', 'Return']);
    const closed = await waitUntil(
      () => (isShown() ? undefined : true),
      2_000,
      'the chooser',
    ).catch(() => false);
    if (closed) return;
  }
}

/**
 * Answers the GTK folder chooser (the open dialog's folder mode) like answerFileChooser. It opens on
 * Recent, where a typed location leads nowhere and its button stays off: Alt+Home first takes it to the
 * home folder, as a person clicks Home, and the folder typed then is the one chosen.
 */
export async function answerFolderChooser(
  pid: number,
  before: readonly string[],
  path: string | null,
): Promise<void> {
  const { chooser, isShown } = await focusNewChooser(pid, before, 'the folder chooser');
  if (path === null) {
    execFileSync('xdotool', ['key', 'Escape']);
  } else {
    execFileSync('xdotool', ['key', 'alt+Home']);
    await sleep(300);
    await typeLocation(chooser, path, isShown);
  }
  await waitUntil(() => (isShown() ? undefined : true), 10_000, 'the folder chooser to close');
}

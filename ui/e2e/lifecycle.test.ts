// How the program ends: closing its window, a signal, or the menu's shortcuts end the whole process tree
// with status 0, and nothing of it stays behind.
import { afterEach, describe, expect, test } from 'vitest';
import { AppSession, descendantsOf, isAlive, pressKeys } from './harness';

interface Ending {
  how: string;
  end: (app: AppSession, pid: number) => Promise<void>;
}

const endings: Ending[] = [
  { how: 'closing the window', end: (app) => app.driver.close() },
  { how: 'ending the WebDriver session', end: (app) => app.driver.quit() },
  { how: 'SIGTERM', end: async (_app, pid) => void process.kill(pid, 'SIGTERM') },
  { how: 'SIGINT', end: async (_app, pid) => void process.kill(pid, 'SIGINT') },
  { how: 'Quit (Ctrl+Q)', end: async (_app, pid) => pressKeys(pid, 'ctrl+q') },
  { how: 'Close Window (Ctrl+W)', end: async (_app, pid) => pressKeys(pid, 'ctrl+w') },
];

describe('the program ends with status 0', () => {
  let app: AppSession | undefined;

  afterEach(async () => {
    await app?.close();
    app = undefined;
  });

  test.for(endings)('on $how, with all its processes', async ({ end }) => {
    const session = await AppSession.launch();
    app = session;
    const pid = session.appPid();
    expect(pid).toBeDefined();
    // The program's own tree: WebKit's web and network processes.
    const tree = [pid!, ...descendantsOf(pid!)];
    expect(tree.length).toBeGreaterThan(1);

    expect(await session.endThrough(() => end(session, pid!))).toBe(0);
    await expect.poll(() => tree.filter(isAlive), { timeout: 10_000 }).toEqual([]);
    expect(session.stderr()).toBe('');
  });
});

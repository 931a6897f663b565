// @vitest-environment happy-dom
import { act, render } from '@testing-library/preact';
import { expect, it } from 'vitest';
import { getDeviceModule } from '../model';
import {
  installFakeBridge,
  oneLogger,
  storedProfile,
  withFakePollTimerPerTest,
} from '../testing/fakeBridge';
import { AppShell } from './AppShell';
import { askStartupQueries } from './startupQueries';

withFakePollTimerPerTest();

it('sends the first render’s queries before the window is drawn, each once, and the window takes their answers', async () => {
  const startQueries = ['get_host_os', 'list_profiles', 'list_device_drives'];
  const drawnWhenAsked = new Map<string, boolean>();
  const answers: Record<string, unknown> = {
    get_host_os: 'linux',
    list_profiles: [storedProfile('p-road', 'Road')],
    list_device_drives: oneLogger,
  };
  const bridge = installFakeBridge(
    Object.fromEntries(
      startQueries.map((name) => [
        name,
        () => {
          drawnWhenAsked.set(name, document.querySelector('.sidebar') !== null);
          return answers[name];
        },
      ]),
    ),
  );

  askStartupQueries(getDeviceModule().id);
  const { container } = render(<AppShell />);
  await act(() => new Promise((resolve) => setTimeout(resolve, 0)));

  expect(Object.fromEntries(drawnWhenAsked)).toEqual({
    get_host_os: false,
    list_profiles: false,
    list_device_drives: false,
  });
  expect(bridge.calls.slice(0, 3).map((call) => call.command)).toEqual(startQueries);
  for (const name of startQueries) expect(bridge.callsOf(name)).toHaveLength(1);
  const names = [...container.querySelectorAll('.profile-item span')].map((s) => s.textContent);
  expect(names).toContain('Road');
});

import { describe, expect, it } from 'vitest';
import { windowTitle } from './useWindowTitle';

describe('windowTitle', () => {
  const app = 'Veltrana R-7350 Config Toolkit';
  it.each([
    { profile: null, edited: false, title: app },
    { profile: null, edited: true, title: `• ${app}` },
    { profile: 'Alpine patrol', edited: false, title: `Alpine patrol — ${app}` },
    { profile: 'Alpine patrol', edited: true, title: `• Alpine patrol — ${app}` },
  ])('$profile, edited $edited: "$title"', ({ profile, edited, title }) => {
    expect(windowTitle(app, profile, edited)).toBe(title);
  });
});

// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import { wordmarkImage } from './wordmark';

describe('wordmarkImage', () => {
  it('is a base64 SVG of the placeholder wordmark', () => {
    const prefix = 'data:image/svg+xml;base64,';
    expect(wordmarkImage.startsWith(prefix)).toBe(true);
    const source = atob(wordmarkImage.slice(prefix.length));
    expect(source).toMatch(/<!--[^>]*placeholder[^>]*-->/i);
    const svg = new DOMParser().parseFromString(source, 'image/svg+xml').documentElement;
    expect(svg.tagName.toLowerCase()).toBe('svg');
    expect(
      ['width', 'height', 'viewBox', 'role', 'aria-label'].map((a) => svg.getAttribute(a)),
    ).toEqual(['320', '48', '0 0 320 48', 'img', 'Veltrana']);
    const text = svg.querySelector('text')!;
    expect(text.textContent).toBe('Veltrana');
    expect(['x', 'y', 'font-size', 'font-weight'].map((a) => text.getAttribute(a))).toEqual([
      '48',
      '31',
      '22',
      '600',
    ]);
    const circles = [...svg.querySelectorAll('circle')].map((c) => c.getAttribute('r'));
    expect(circles).toEqual(['14', '5']);
    expect(svg.querySelectorAll('line')).toHaveLength(2);
    // Everything is drawn in the accent colour only.
    const colours = new Set(source.match(/#[0-9a-f]{6}/gi));
    expect([...colours]).toEqual(['#1B3A5C']);
  });
});

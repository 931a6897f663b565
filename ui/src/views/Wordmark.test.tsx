// @vitest-environment happy-dom
import { cleanup, render } from '@testing-library/preact';
import { afterEach, expect, it } from 'vitest';
import { Wordmark } from './Wordmark';

afterEach(cleanup);

it('draws an SVG of the name at the size the image keeps, in the accent colour alone', () => {
  const image = render(<Wordmark />).container.querySelector('img')!;
  const prefix = 'data:image/svg+xml;base64,';
  expect(image.src.startsWith(prefix)).toBe(true);
  const source = atob(image.src.slice(prefix.length));
  const svg = new DOMParser().parseFromString(source, 'image/svg+xml').documentElement;
  expect(svg.tagName.toLowerCase()).toBe('svg');
  // The image's place before decoding is the drawing's own size, and its name is the drawing's.
  expect([svg.getAttribute('width'), svg.getAttribute('height')]).toEqual([
    image.getAttribute('width'),
    image.getAttribute('height'),
  ]);
  expect(svg.getAttribute('viewBox')).toBe(
    `0 0 ${image.getAttribute('width')} ${image.getAttribute('height')}`,
  );
  expect(svg.getAttribute('role')).toBe('img');
  expect(svg.getAttribute('aria-label')).toBe(image.alt);
  expect(svg.querySelector('text')!.textContent).toBe('Veltrana');
  expect(source).not.toContain('<!--');
  expect([...new Set(source.match(/#[0-9a-f]{6}/gi))]).toEqual(['#1B3A5C']);
});

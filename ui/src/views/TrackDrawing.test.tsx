// @vitest-environment happy-dom
import { render } from '@testing-library/preact';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { readTrackFile } from '../tracks/readTrackFile';
import { TrackDrawing } from './TrackDrawing';

const walk = readTrackFile(
  'walk.gpx',
  readFileSync(join(__dirname, '../tracks/fixtures/walk.gpx'), 'utf8'),
).tracks[0];

describe('TrackDrawing', () => {
  it('draws the track with its summary as the text alternative and a round scale bar', () => {
    const { getAllByRole, container } = render(
      <TrackDrawing track={walk} summary="5 points, 300 m" />,
    );
    const [map, speed] = getAllByRole('img');
    expect(map.querySelector('title')?.textContent).toBe('Morning walk');
    expect(map.querySelector('desc')?.textContent).toBe('5 points, 300 m');
    // Four drawn points: the spike is not in the drawing.
    expect(map.querySelector('polyline')?.getAttribute('points')?.split(' ')).toHaveLength(4);
    // The walk is 300 m tall in 176 px, 0.59 px a metre: a third of the 296 px width is 168 m, so
    // the bar is 100 m.
    expect(container.querySelector('.track-scale text')?.textContent).toBe('100 m');
    expect(speed.getAttribute('aria-label')).toBe('Speed over time, at most 6.0 km/h');
    expect(container.querySelector('figcaption')?.textContent).toBe('5 points, 300 m');
  });
});

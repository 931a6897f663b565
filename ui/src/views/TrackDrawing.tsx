import { useId } from 'preact/hooks';
import { localProjection, roundLength } from '../tracks/geo';
import type { TrackSummary } from '../tracks/trackBuilder';
import { distanceText, speedText } from '../tracks/trackTexts';
import { useTranslator } from './translatorContext';

interface TrackDrawingProps {
  track: TrackSummary;
  /** The track's figures in words: the picture's text alternative. */
  summary: string;
}

const [width, height, margin] = [320, 200, 12];
const [speedHeight, speedMargin] = [60, 4];

/**
 * A track as a line on a flat picture around its centre, with a scale bar, and its speed over time
 * beneath. No map under it: the tool uses no network.
 */
export function TrackDrawing({ track, summary }: TrackDrawingProps) {
  const id = useId();
  const tr = useTranslator();
  const points = track.drawn;
  const projection = localProjection(points);
  const span = Math.max(projection.widthMetres, projection.heightMetres, 1);
  const scale = Math.min(
    (width - 2 * margin) / Math.max(projection.widthMetres, 1e-9),
    (height - 2 * margin) / Math.max(projection.heightMetres, 1e-9),
    (width - 2 * margin) / span,
  );
  const line = points
    .map((point) => {
      const flat = projection.project(point);
      return `${(width / 2 + flat.x * scale).toFixed(1)},${(height / 2 - flat.y * scale).toFixed(1)}`;
    })
    .join(' ');
  const bar = roundLength((width - 2 * margin) / 3 / scale);
  const speeds = speedSteps(track);
  const top = Math.max(...speeds.map((step) => step.speed), 0);
  const [from, to] = [track.start ?? 0, track.end ?? 0];
  const speedLine =
    speeds.length > 0 && to > from && top > 0
      ? speeds
          .map(
            ({ time, speed }) =>
              `${(margin + ((time - from) / (to - from)) * (width - 2 * margin)).toFixed(1)},${(
                speedHeight -
                speedMargin -
                (speed / top) * (speedHeight - 2 * speedMargin)
              ).toFixed(1)}`,
          )
          .join(' ')
      : null;
  return (
    <figure class="track-drawing">
      <svg
        role="img"
        viewBox={`0 0 ${width} ${height}`}
        aria-labelledby={`${id}-title ${id}-desc`}
        class="track-drawing-map"
      >
        <title id={`${id}-title`}>{track.name ?? tr.t('Track')}</title>
        <desc id={`${id}-desc`}>{summary}</desc>
        <polyline class="track-line" points={line} fill="none" />
        {bar > 0 && (
          <g class="track-scale" aria-hidden="true">
            <line x1={margin} x2={margin + bar * scale} y1={height - margin} y2={height - margin} />
            <text x={margin} y={height - margin - 4}>
              {distanceText(bar, tr)}
            </text>
          </g>
        )}
      </svg>
      {speedLine && (
        <svg
          role="img"
          viewBox={`0 0 ${width} ${speedHeight}`}
          // Translators: {speed} is a speed such as "12 km/h".
          aria-label={tr.t('Speed over time, at most {speed}', { speed: speedText(top, tr) })}
          class="track-drawing-speed"
        >
          <polyline class="track-speed-line" points={speedLine} fill="none" />
        </svg>
      )}
      <figcaption>{summary}</figcaption>
    </figure>
  );
}

/** The speed between consecutive drawn points, at the later one's time. */
function speedSteps(track: TrackSummary): { time: number; speed: number }[] {
  const steps: { time: number; speed: number }[] = [];
  const points = track.drawn;
  for (let at = 1; at < points.length; at += 1) {
    const [before, point] = [points[at - 1], points[at]];
    if (before.time === null || point.time === null || point.time <= before.time) continue;
    const flat = localProjection([before, point]);
    const metres = Math.hypot(flat.widthMetres, flat.heightMetres);
    steps.push({ time: point.time, speed: metres / ((point.time - before.time) / 1000) });
  }
  return steps;
}

// One track's figures, gathered point by point as a file is read, so that a long recording costs the
// memory of its summary and of its drawing, never of all its points.

import simplify from 'simplify-js';
import { distanceMetres, unwrappedLongitude } from './geo';

export interface TrackPoint {
  lat: number;
  lon: number;
  /** Milliseconds since the epoch, UTC; null where the file gives the position no time. */
  time: number | null;
}

export interface TrackSummary {
  /** The track's own name where the file gives one (GPX). */
  name: string | null;
  /** The first and last times of its points; null when none has a time. */
  start: number | null;
  end: number | null;
  durationSeconds: number | null;
  /** Every position read, the dropped spikes included. */
  points: number;
  distanceMetres: number;
  /** The fastest step between two timed points; null when no two are. */
  topSpeedMetresPerSecond: number | null;
  /** Lone positions far off the line through their neighbours, left out of the figures and the drawing. */
  spikes: number;
  /** The track thinned for drawing, at most `drawnPointsBound` points, its first and last kept. */
  drawn: TrackPoint[];
}

/** The most points a drawing is given: a few per pixel of the picture's width. */
export const drawnPointsBound = 1000;

/**
 * A point is a spike when going out to it and back is longer, either way, than twice the direct step
 * between its neighbours plus this: a receiver's lone bad fix, which would otherwise set the top speed.
 */
const spikeSlackMetres = 10;

interface Thinned extends TrackPoint {
  x: number;
  y: number;
}

export class TrackBuilder {
  private points = 0;
  private spikes = 0;
  private distance = 0;
  private topSpeed: number | null = null;
  private start: number | null = null;
  private end: number | null = null;
  /** The last point taken into the figures, and the one waiting for its next neighbour to be judged. */
  private accepted: TrackPoint | null = null;
  private pending: TrackPoint | null = null;
  private drawn: Thinned[] = [];
  private tolerance = 1e-6;
  private reference: TrackPoint | null = null;

  constructor(private readonly name: string | null = null) {}

  add(point: TrackPoint): void {
    if (!Number.isFinite(point.lat) || !Number.isFinite(point.lon)) return;
    if (Math.abs(point.lat) > 90 || Math.abs(point.lon) > 180) return;
    this.points += 1;
    if (point.time !== null) {
      this.start = this.start === null ? point.time : Math.min(this.start, point.time);
      this.end = this.end === null ? point.time : Math.max(this.end, point.time);
    }
    const waiting = this.pending;
    this.pending = point;
    if (waiting === null) return;
    if (this.accepted !== null && isSpike(this.accepted, waiting, point)) {
      this.spikes += 1;
      return;
    }
    this.take(waiting);
  }

  /** A gap in the recording (a new GPX segment): no distance or speed across it. */
  breakSegment(): void {
    if (this.pending) this.take(this.pending);
    this.pending = null;
    this.accepted = null;
  }

  finish(): TrackSummary {
    this.breakSegment();
    if (this.drawn.length > drawnPointsBound) this.thin(drawnPointsBound);
    return {
      name: this.name,
      start: this.start,
      end: this.end,
      durationSeconds:
        this.start === null || this.end === null ? null : (this.end - this.start) / 1000,
      points: this.points,
      distanceMetres: this.distance,
      topSpeedMetresPerSecond: this.topSpeed,
      spikes: this.spikes,
      drawn: this.drawn.map(({ lat, lon, time }) => ({ lat, lon, time })),
    };
  }

  private take(point: TrackPoint): void {
    const previous = this.accepted;
    if (previous !== null) {
      const step = distanceMetres(previous, point);
      this.distance += step;
      // Two fixes of one moment, or a clock that went back, tell nothing of speed.
      if (previous.time !== null && point.time !== null && point.time > previous.time) {
        const speed = step / ((point.time - previous.time) / 1000);
        if (this.topSpeed === null || speed > this.topSpeed) this.topSpeed = speed;
      }
    }
    this.accepted = point;
    this.draw(point);
  }

  private draw(point: TrackPoint): void {
    this.reference ??= point;
    const lon = unwrappedLongitude(point.lon, this.reference.lon);
    const across = Math.cos((this.reference.lat * Math.PI) / 180);
    this.drawn.push({ ...point, x: lon * across, y: point.lat });
    if (this.drawn.length >= 2 * drawnPointsBound) this.thin(drawnPointsBound);
  }

  /** Thins the drawing to at most `bound` points, the tolerance growing until it does. */
  private thin(bound: number): void {
    let thinned = simplify(this.drawn, this.tolerance, true) as Thinned[];
    while (thinned.length > bound) {
      this.tolerance *= 2;
      thinned = simplify(thinned, this.tolerance, true) as Thinned[];
    }
    this.drawn = thinned;
  }
}

function isSpike(before: TrackPoint, point: TrackPoint, after: TrackPoint): boolean {
  const direct = distanceMetres(before, after);
  const out = distanceMetres(before, point);
  const back = distanceMetres(point, after);
  return Math.min(out, back) > 2 * direct + spikeSlackMetres;
}

// Distances on the Earth and the flat picture of a track, both small enough to hold in one's head: the
// figures the tests check are worked by hand from these formulas.

/** The Earth's mean radius, in metres, as the distances take it. */
export const earthRadiusMetres = 6_371_000;

const radians = (degrees: number) => (degrees * Math.PI) / 180;

/** Haversine distance in metres; right across the antimeridian, where the longitudes jump by 360°. */
export function distanceMetres(
  from: { lat: number; lon: number },
  to: { lat: number; lon: number },
): number {
  const dLat = radians(to.lat - from.lat);
  const dLon = radians(to.lon - from.lon);
  const h =
    Math.sin(dLat / 2) ** 2 +
    Math.cos(radians(from.lat)) * Math.cos(radians(to.lat)) * Math.sin(dLon / 2) ** 2;
  return 2 * earthRadiusMetres * Math.asin(Math.min(1, Math.sqrt(h)));
}

/** `lon` moved by whole turns to lie within half a turn of `reference`: a track over ±180° stays whole. */
export function unwrappedLongitude(lon: number, reference: number): number {
  return reference + ((((lon - reference + 180) % 360) + 360) % 360) - 180;
}

export interface FlatPoint {
  /** Metres east of the track's centre. */
  x: number;
  /** Metres north of it. */
  y: number;
}

/**
 * An equirectangular picture around the centre of the points' extent: east scaled by the cosine of the
 * centre's latitude, so that a metre is as long across as up. Good to well under a percent over the few
 * kilometres a logger records in a day.
 */
export function localProjection(points: readonly { lat: number; lon: number }[]): {
  project(point: { lat: number; lon: number }): FlatPoint;
  widthMetres: number;
  heightMetres: number;
} {
  const first = points[0] ?? { lat: 0, lon: 0 };
  let [south, north, west, east] = [first.lat, first.lat, first.lon, first.lon];
  for (const point of points) {
    const lon = unwrappedLongitude(point.lon, first.lon);
    south = Math.min(south, point.lat);
    north = Math.max(north, point.lat);
    west = Math.min(west, lon);
    east = Math.max(east, lon);
  }
  const centre = { lat: (south + north) / 2, lon: (west + east) / 2 };
  const metresPerDegree = (earthRadiusMetres * Math.PI) / 180;
  const across = metresPerDegree * Math.cos(radians(centre.lat));
  return {
    project: (point) => ({
      x: (unwrappedLongitude(point.lon, centre.lon) - centre.lon) * across,
      y: (point.lat - centre.lat) * metresPerDegree,
    }),
    widthMetres: (east - west) * across,
    heightMetres: (north - south) * metresPerDegree,
  };
}

/** The round length (1, 2 or 5 times a power of ten metres) that fits within `metres`. */
export function roundLength(metres: number): number {
  if (!(metres > 0) || !Number.isFinite(metres)) return 0;
  const power = 10 ** Math.floor(Math.log10(metres));
  for (const step of [5, 2, 1]) if (step * power <= metres) return step * power;
  return power;
}

// NMEA 0183: positions from RMC (with the date) and GGA (a time of day only) sentences, each checked
// against its checksum first. One file, one track.

import { parseNmeaSentence, type GGAPacket, type RMCPacket } from 'nmea-simple';
import { validNmeaChecksum } from 'nmea-simple/dist/helpers';
import { lineSplitter, type ChunkReader } from './lines';
import { TrackBuilder, type TrackPoint } from './trackBuilder';

/** "$GPRMC,", "$GNGGA,", "!AIVDM,": what every sentence starts with. */
export const sentenceStart = /^[$!][A-Z]{2}[A-Z0-9]{3,4},/;

const dayMs = 86_400_000;

export function nmeaReader(): ChunkReader {
  const track = new TrackBuilder();
  let skippedLines = 0;
  let last: TrackPoint | null = null;
  // The UTC midnight of the newest RMC's date: GGA gives only the time of day.
  let midnight: number | null = null;

  const addFix = (point: TrackPoint) => {
    // RMC and GGA of one moment are one fix, not two.
    if (last !== null && point.time !== null && point.time === last.time) return;
    track.add(point);
    last = point;
  };

  const onLine = (raw: string) => {
    const line = raw.trim();
    if (line === '') return;
    if (!sentenceStart.test(line) || !validNmeaChecksum(line)) {
      skippedLines += 1;
      return;
    }
    const type = line.slice(3, 6);
    if (type !== 'RMC' && type !== 'GGA') return;
    let packet: RMCPacket | GGAPacket;
    try {
      packet = parseNmeaSentence(line) as RMCPacket | GGAPacket;
    } catch {
      skippedLines += 1;
      return;
    }
    if (packet.sentenceId === 'RMC') {
      if (packet.status !== 'valid') return;
      const time = packet.datetime.getTime();
      if (!Number.isFinite(time)) {
        skippedLines += 1;
        return;
      }
      midnight = time - (((time % dayMs) + dayMs) % dayMs);
      addFix({ lat: packet.latitude, lon: packet.longitude, time });
    } else if (packet.sentenceId === 'GGA') {
      if (packet.fixType === 'none') return;
      addFix({ lat: packet.latitude, lon: packet.longitude, time: ggaTime(packet) });
    }
  };

  // The time of day on the last RMC's date; a day later where it went back across midnight since.
  const ggaTime = (packet: GGAPacket): number | null => {
    if (midnight === null) return null;
    const time = packet.time;
    const ofDay =
      ((time.getUTCHours() * 60 + time.getUTCMinutes()) * 60 + time.getUTCSeconds()) * 1000 +
      time.getUTCMilliseconds();
    let at = midnight + ofDay;
    if (last?.time != null && at < last.time - dayMs / 2) at += dayMs;
    return Number.isFinite(at) ? at : null;
  };

  const lines = lineSplitter(onLine);
  return {
    push: lines.push,
    finish() {
      lines.finish();
      const summary = track.finish();
      return { tracks: summary.points > 0 ? [summary] : [], skippedLines };
    },
  };
}

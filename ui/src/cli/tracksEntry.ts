// The command line's track reader: the page's own (src/tracks), bundled alone as a classic script that
// leaves its interface on the global object, as the model bundles do. `tracks` hands it each file's
// text with its size and modification time, and prints what it answers.

import { programTranslator, sourceTexts } from '../i18n/plainTranslator';
import { readTrackFile } from '../tracks/readTrackFile';
import { trackFileTexts } from '../tracks/trackTexts';
import { programTime } from './programTime';

const utc = (ms: number | null) =>
  ms === null ? null : new Date(ms).toISOString().replace('.000Z', 'Z');

function tracksApi() {
  let tr = sourceTexts;
  return {
    /** The user's languages and the catalogue of the one chosen, before any other call (textModel.ts). */
    useLanguage(
      tags: readonly string[],
      catalogue: Readonly<Record<string, unknown>> | null,
    ): void {
      tr = programTranslator(tags, catalogue);
    },
    /**
     * A file's summary: with `form` "json" one JSON record (times in UTC, ISO 8601), otherwise its lines
     * as "NAME: …", one per track.
     */
    trackSummary(name: string, text: string, size: string, modified: string, form: string): string {
      const file = readTrackFile(name, text, {
        size: size === '' ? null : Number(size),
        modified: modified === '' ? null : Number(modified),
      });
      if (form !== 'json') {
        return trackFileTexts(file, (when) => programTime(when, tr.locale), tr)
          .map((line) => `${name}: ${line}\n`)
          .join('');
      }
      return JSON.stringify({
        file: name,
        kind: file.kind,
        size: file.size,
        modified: file.modified === null ? null : utc(file.modified * 1000),
        skippedLines: file.skippedLines,
        note: file.note,
        tracks: file.tracks.map((track) => ({
          name: track.name,
          start: utc(track.start),
          end: utc(track.end),
          durationSeconds: track.durationSeconds,
          points: track.points,
          distanceMetres: track.distanceMetres,
          topSpeedMetresPerSecond: track.topSpeedMetresPerSecond,
          spikes: track.spikes,
        })),
      });
    },
  };
}

(globalThis as { veltranaModel?: ReturnType<typeof tracksApi> }).veltranaModel = tracksApi();

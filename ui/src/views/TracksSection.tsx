import type { RecordingLook } from '../app/trackLook';
import { shownFileTime } from '../texts/shownTime';
import { sizeText, trackFileTexts, trackSummaryText } from '../tracks/trackTexts';
import { TrackDrawing } from './TrackDrawing';
import { useTexts } from './textsContext';
import { useTranslator } from './translatorContext';

interface TracksSectionProps {
  /** Null until the listing answers. */
  look: RecordingLook | null;
  /** A moment as the window shows its other times. */
  time: (when: Date) => string;
}

/**
 * The recordings of the logger shown: each track's figures and drawing, a FUSION file's size and time,
 * and a failed read as one sentence in its file's row.
 */
export function TracksSection({ look, time }: TracksSectionProps) {
  const texts = useTexts();
  const tr = useTranslator();
  if (look === null) return <p class="tracks-reading">{texts.readingTracks}</p>;
  return (
    <div class="tracks">
      {look.unreadable.map((sentence) => (
        <p class="tracks-unreadable" key={sentence}>
          {sentence}
        </p>
      ))}
      {look.rows.length === 0 && <p>{texts.noRecordings}</p>}
      <ul class="tracks-files">
        {look.rows.map(({ recording, read }) => (
          <li key={recording.file} class="tracks-file">
            <h4>{recording.file}</h4>
            <p class="tracks-file-facts">
              {sizeText(recording.size, tr)}, {shownFileTime(recording.modifiedAt, time)}
            </p>
            {read.kind === 'reading' && <p class="tracks-reading-file">{texts.readingTracks}</p>}
            {read.kind === 'failed' && <p class="tracks-file-failure">{read.sentence}</p>}
            {read.kind === 'read' &&
              read.file.kind !== 'fusion' &&
              read.file.tracks.length === 0 && (
                <p>{trackFileTexts(read.file, time, tr).join(' ')}</p>
              )}
            {read.kind === 'read' &&
              read.file.tracks.map((track, index) => (
                <TrackDrawing
                  key={index}
                  track={track}
                  summary={trackSummaryText(track, time, tr)}
                />
              ))}
          </li>
        ))}
      </ul>
    </div>
  );
}

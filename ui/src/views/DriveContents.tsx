import type { ComponentChildren } from 'preact';
import { useId } from 'preact/hooks';
import type { DriveContentsResult } from '../app/applyVerdict';
import type { DriveVerdict, SettingDifference } from '../model';
import { shownFileTime, shownTime } from '../texts/shownTime';
import { reportDifference, reportHeading } from '../texts/uiTexts';
import { verdictText } from '../texts/verdictText';
import { WithProductName } from './WithProductName';
import { useTexts } from './textsContext';
import { useTranslator } from './translatorContext';

interface DriveContentsProps {
  /** Null until the first read answers. */
  result: DriveContentsResult | null;
  /** Which logger the section is about: its name, and its tag where it has one. */
  loggerLabel?: string;
  /** The field for the logger's tag, where the section is the one place that shows the logger. */
  tagField?: ComponentChildren;
  /** The waiting CONFIG.TXT against the form; null with none waiting. */
  differences: SettingDifference[] | null;
  reportDifferences: SettingDifference[];
  verdict: DriveVerdict | null;
  /** The Copy button's short confirmation, or empty. */
  copied: string;
  onRefresh: () => void;
  onLoad: () => void;
  onCopy: () => void;
  /** Whether the look at the logger's recordings is open; until then a button opens it. */
  tracksShown?: boolean;
  onShowTracks?: () => void;
  /** The look itself, once open. */
  tracks?: ComponentChildren;
  /** Copies this logger's recordings, where the section is the one place that shows the logger. */
  onCopyRecordings?: () => void;
}

/** The section above the device bar: what is on the one connected logger's drive. */
export function DriveContents(props: DriveContentsProps) {
  const texts = useTexts();
  const tr = useTranslator();
  const time = (when: Date) => shownTime(when, tr);
  const { result, differences, reportDifferences, verdict, copied } = props;
  const id = useId();
  const files = result?.kind === 'read' ? result.files : null;
  return (
    <section
      class={props.tracksShown ? 'drive-contents tracks-shown' : 'drive-contents'}
      aria-labelledby={`${id}-heading`}
    >
      <div class="drive-contents-head">
        <h2 id={`${id}-heading`}>
          <WithProductName text={texts.onDrive} />
        </h2>
        {props.loggerLabel && (
          <span class="drive-contents-logger" title={props.loggerLabel}>
            {props.loggerLabel}
          </span>
        )}
        {props.tagField}
        <button type="button" class="secondary" onClick={props.onRefresh}>
          {texts.refresh}
        </button>
        {props.onCopyRecordings && (
          <button type="button" class="secondary" onClick={props.onCopyRecordings}>
            {texts.copyRecordings}
          </button>
        )}
      </div>
      {result?.kind === 'failed' && <p class="drive-contents-failure">{result.sentence}</p>}
      {verdict && <p class="drive-verdict">{verdictText(verdict, texts, time)}</p>}
      {files && !files.config && !files.info && <p>{texts.neitherFile}</p>}
      {files?.config && (
        <div class="drive-config">
          <p>{texts.configWaiting(shownFileTime(files.config.modifiedAt, time))}</p>
          <h3>{texts.differences}</h3>
          {differences && differences.length > 0 ? (
            <table class="drive-differences">
              <thead>
                <tr>
                  <th scope="col">{texts.setting}</th>
                  <th scope="col">
                    <WithProductName text={texts.onDrive} />
                  </th>
                  <th scope="col">{texts.inTheForm}</th>
                </tr>
              </thead>
              <tbody>
                {differences.map((difference) => (
                  <tr key={difference.key}>
                    <th scope="row">{difference.caption}</th>
                    <td>{difference.from}</td>
                    <td>{difference.to}</td>
                  </tr>
                ))}
              </tbody>
            </table>
          ) : (
            <p>{texts.sameAsForm}</p>
          )}
          <button type="button" class="secondary" onClick={props.onLoad}>
            {texts.loadIntoForm}
          </button>
        </div>
      )}
      {files?.info && (
        <div class="drive-report">
          <h3>{reportHeading(shownFileTime(files.info.modifiedAt, time), tr)}</h3>
          <pre tabIndex={0} aria-label={texts.reportLabel}>
            {files.info.text}
          </pre>
          <button type="button" class="secondary" onClick={props.onCopy}>
            {copied === '' ? texts.copy : copied}
          </button>
          {reportDifferences.length > 0 && (
            <>
              <p>{texts.reportDiffers}</p>
              <ul class="drive-report-differences">
                {reportDifferences.map((difference) => (
                  <li key={difference.key}>
                    {reportDifference(difference.caption, difference.from, difference.to, tr)}
                  </li>
                ))}
              </ul>
            </>
          )}
        </div>
      )}
      {props.onShowTracks && (
        <div class="drive-tracks">
          <h3>{texts.tracks}</h3>
          {props.tracksShown ? (
            props.tracks
          ) : (
            <button type="button" class="secondary" onClick={props.onShowTracks}>
              {texts.showTracks}
            </button>
          )}
        </div>
      )}
    </section>
  );
}

// What the desktop notifications say at the end of an operation on several loggers, for a user who is
// looking at another window: how many it reached, what they may do with them now, and which failed.

import { english, type Translator } from '../i18n/translator';
import { fleetDoneTitle } from './uiTexts';

/** A logger the operation did not reach, by its name for the user, with the native side's sentence. */
export interface NoticeFailure {
  name: string;
  sentence: string;
}

// The notification is a call back to the window, which lists every logger: a few failures are named,
// the rest counted, and each sentence is cut, so that the text fits what notification services show.
const namedFailures = 3;
const sentenceLength = 160;

function cut(sentence: string): string {
  const characters = [...sentence];
  return characters.length <= sentenceLength
    ? sentence
    : `${characters.slice(0, sentenceLength - 1).join('')}…`;
}

/** The failures' lines: `line` says one of them, and the ones past the first few are counted. */
function failureLines(
  line: (failure: NoticeFailure) => string,
  failed: readonly NoticeFailure[],
  tr: Translator,
): string[] {
  const lines = failed
    .slice(0, namedFailures)
    .map((failure) => line({ name: failure.name, sentence: cut(failure.sentence) }));
  const more = failed.length - namedFailures;
  if (more > 0) {
    // Translators: follows the loggers named in a notification; {count} is how many more failed.
    lines.push(tr.t('{count, plural, other {and {count} more: see the window.}}', { count: more }));
  }
  return lines;
}

/** The end of a write to several loggers: the fleet dialog's heading, and what comes next. */
export function fleetWriteNotice(
  written: number,
  total: number,
  failed: readonly NoticeFailure[],
  tr: Translator = english,
): { title: string; body: string } {
  const next =
    written === 0
      ? []
      : [
          tr.t(
            '{count, plural, one {Eject it in the window (Eject all), then it may be unplugged.} other {Eject them in the window (Eject all), then they may be unplugged.}}',
            { count: written },
          ),
        ];
  const line = ({ name, sentence }: NoticeFailure) =>
    // Translators: {logger} is a logger's name, {sentence} why the write failed.
    tr.t('Not written to {logger}: {sentence}', { logger: name, sentence });
  return {
    title: fleetDoneTitle(written, total, tr),
    body: [...next, ...failureLines(line, failed, tr)].join('\n'),
  };
}

/** The end of the ejects of several loggers. */
export function fleetEjectNotice(
  ejected: number,
  total: number,
  failed: readonly NoticeFailure[],
  tr: Translator = english,
): { title: string; body: string } {
  const title =
    ejected === total
      ? tr.t('{total, plural, one {Ejected {total} logger} other {Ejected all {total} loggers}}', {
          total,
        })
      : tr.t(
          '{total, plural, one {Ejected {ejected} of {total} logger} other {Ejected {ejected} of {total} loggers}}',
          { ejected, total },
        );
  const next =
    ejected === 0
      ? []
      : [
          tr.t(
            '{count, plural, one {It may be unplugged now.} other {They may be unplugged now.}}',
            { count: ejected },
          ),
        ];
  const line = ({ name, sentence }: NoticeFailure) =>
    // Translators: {logger} is a logger's name, {sentence} why it could not be ejected.
    tr.t('Could not eject {logger}: {sentence}', { logger: name, sentence });
  return { title, body: [...next, ...failureLines(line, failed, tr)].join('\n') };
}

/** One logger at the end of a copy of recordings, as its report tells it. */
export interface NoticeCopy {
  name: string;
  /** Every file verified and nothing stopped the copy. */
  complete: boolean;
  filesFailed: number;
  /** Why its copy stopped or could not start, where it did. */
  failure: string | null;
}

function named(names: readonly string[], tr: Translator): string {
  const shown = names.slice(0, namedFailures).map(cut).join(', ');
  const more = names.length - namedFailures;
  // Translators: {loggers} names the first few loggers, comma-separated; {count} how many more there are.
  return more > 0
    ? tr.t('{count, plural, other {{loggers} and {count} more}}', { loggers: shown, count: more })
    : shown;
}

/**
 * The end of a copy of recordings: how many loggers were copied and verified, which of them may be
 * unplugged (the copy changes nothing on them, but a drive is ejected before it is pulled), how many
 * files were not copied, and which loggers' copies stopped.
 */
export function offloadNotice(
  loggers: readonly NoticeCopy[],
  tr: Translator = english,
): { title: string; body: string } {
  const total = loggers.length;
  const complete = loggers.filter((logger) => logger.complete);
  const copied = complete.length;
  const title =
    copied === total
      ? tr.t(
          '{total, plural, one {Copied and verified {total} logger} other {Copied and verified all {total} loggers}}',
          { total },
        )
      : tr.t(
          '{total, plural, one {Copied and verified {copied} of {total} logger} other {Copied and verified {copied} of {total} loggers}}',
          { copied, total },
        );
  const unplug =
    copied === 0
      ? []
      : copied === total
        ? [
            tr.t(
              '{count, plural, one {Eject it in the window, then it may be unplugged.} other {Eject them in the window, then they may be unplugged.}}',
              { count: copied },
            ),
          ]
        : [
            // Translators: {loggers} names the loggers whose every file was copied and verified.
            tr.t(
              '{count, plural, one {Every file verified from {loggers}: eject it in the window, then it may be unplugged.} other {Every file verified from {loggers}: eject them in the window, then they may be unplugged.}}',
              {
                count: copied,
                loggers: named(
                  complete.map((logger) => logger.name),
                  tr,
                ),
              },
            ),
          ];
  const filesFailed = loggers.reduce((sum, logger) => sum + logger.filesFailed, 0);
  const files =
    filesFailed === 0
      ? []
      : [
          tr.t(
            '{count, plural, one {{count} file not copied: see the window.} other {{count} files not copied: see the window.}}',
            { count: filesFailed },
          ),
        ];
  const stopped = loggers.flatMap((logger) =>
    logger.failure === null ? [] : [{ name: logger.name, sentence: logger.failure }],
  );
  const line = ({ name, sentence }: NoticeFailure) =>
    // Translators: {logger} is a logger's name, {sentence} why its copy stopped.
    tr.t('Copy stopped on {logger}: {sentence}', { logger: name, sentence });
  return {
    title,
    body: [...unplug, ...files, ...failureLines(line, stopped, tr)].join('\n'),
  };
}

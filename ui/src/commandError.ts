// What a failed command leaves the page with: the command's name and the one sentence the user reads.
// Whatever a failure arrives as (the native side's sentence, an Error of the page's own reply readers,
// something stranger), it is read here once, so every workflow shows the same sentence for it.

/** Shown when a failure carries no sentence of its own: never "[object Object]" or "undefined". */
export const unexplainedFailure = 'Something went wrong, and no reason was given.';

/** A command that failed: its name ('' when the failure did not come from one) and the user's sentence. */
export class CommandError extends Error {
  override readonly name = 'CommandError';
  readonly command: string;
  readonly sentence: string;

  constructor(command: string, sentence: string) {
    super(sentence);
    this.command = command;
    this.sentence = sentence;
  }
}

function sentenceIn(value: unknown): string | null {
  return typeof value === 'string' && value.trim() !== '' ? value : null;
}

/**
 * Anything a command rejects with, as a CommandError: a CommandError stays as it is, a sentence (the
 * native side's replies) is taken as it is, an Error or any object with a message gives its message,
 * and anything else the plain sentence above.
 */
export function commandErrorFrom(error: unknown, command = ''): CommandError {
  if (error instanceof CommandError) return error;
  const message =
    typeof error === 'object' && error !== null ? (error as { message?: unknown }).message : error;
  return new CommandError(command, sentenceIn(message) ?? unexplainedFailure);
}

/** The user's sentence of a caught failure. */
export function sentenceOf(error: unknown): string {
  return commandErrorFrom(error).sentence;
}

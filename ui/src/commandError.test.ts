import { describe, expect, it } from 'vitest';
import { CommandError, commandErrorFrom, sentenceOf, unexplainedFailure } from './commandError';

const native = '“/home/ana” is a folder, so nothing was saved. Choose a file name, then try again.';

describe('commandErrorFrom', () => {
  it.each([
    { what: 'the native side’s sentence', error: native, sentence: native },
    {
      what: 'a sentence kept exactly, spaces and all',
      error: ' Read-only file system ',
      sentence: ' Read-only file system ',
    },
    {
      what: 'an Error, by its message alone',
      error: new Error('bridge closed'),
      sentence: 'bridge closed',
    },
    {
      what: 'a TypeError',
      error: new TypeError('x is not a function'),
      sentence: 'x is not a function',
    },
    {
      what: 'an object with a message',
      error: { message: 'Input/output error (os error 5)' },
      sentence: 'Input/output error (os error 5)',
    },
    { what: 'an empty sentence', error: '', sentence: unexplainedFailure },
    { what: 'a sentence of spaces', error: ' \n', sentence: unexplainedFailure },
    { what: 'an Error without a message', error: new Error(), sentence: unexplainedFailure },
    {
      what: 'an object whose message is no text',
      error: { message: 42 },
      sentence: unexplainedFailure,
    },
    { what: 'an object without a message', error: { code: 5 }, sentence: unexplainedFailure },
    { what: 'an empty object', error: {}, sentence: unexplainedFailure },
    { what: 'a function', error: () => 'x', sentence: unexplainedFailure },
    { what: 'a symbol', error: Symbol('x'), sentence: unexplainedFailure },
    { what: 'undefined', error: undefined, sentence: unexplainedFailure },
    { what: 'null', error: null, sentence: unexplainedFailure },
    { what: 'a number', error: 5, sentence: unexplainedFailure },
    { what: 'an array', error: ['a', 'b'], sentence: unexplainedFailure },
    {
      what: 'an object without a prototype',
      error: Object.create(null),
      sentence: unexplainedFailure,
    },
  ])('reads $what', ({ error, sentence }) => {
    const failure = commandErrorFrom(error, 'save_profile');
    expect(failure).toBeInstanceOf(CommandError);
    expect(failure).toBeInstanceOf(Error);
    expect({
      command: failure.command,
      sentence: failure.sentence,
      message: failure.message,
    }).toEqual({
      command: 'save_profile',
      sentence,
      message: sentence,
    });
    expect(sentenceOf(error)).toBe(sentence);
  });

  it('keeps a CommandError as it is, with the name of the command that failed', () => {
    const failure = new CommandError('write_config_to_drive', native);
    expect(commandErrorFrom(failure, 'other')).toBe(failure);
    expect(sentenceOf(failure)).toBe(native);
    expect(commandErrorFrom('x').command).toBe('');
  });
});

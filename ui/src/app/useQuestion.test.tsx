// @vitest-environment happy-dom
import { act, cleanup, renderHook } from '@testing-library/preact';
import { afterEach, expect, it } from 'vitest';
import type { Question } from '../views/QuestionDialog';
import { useQuestion } from './useQuestion';

afterEach(cleanup);

const deleteQuestion: Question<'cancel' | 'delete'> = {
  title: 'Delete?',
  answers: [
    { answer: 'cancel', text: 'Cancel', kind: 'secondary' },
    { answer: 'delete', text: 'Delete', kind: 'danger' },
  ],
  cancel: 'cancel',
  focus: 'cancel',
};

it('shows the question until it is answered, and resolves to the answer', async () => {
  const { result } = renderHook(() => useQuestion());
  expect(result.current.pending).toBeNull();
  let answered: Promise<string> | undefined;
  act(() => {
    answered = result.current.ask(deleteQuestion);
  });
  expect(result.current.pending!.question).toBe(deleteQuestion);
  act(() => result.current.pending!.answer('delete'));
  expect(result.current.pending).toBeNull();
  await expect(answered).resolves.toBe('delete');
});

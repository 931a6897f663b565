import { useState } from 'preact/hooks';
import type { Question } from '../views/QuestionDialog';

/** A question on screen, and where its answer goes. */
export interface PendingQuestion {
  question: Question<string>;
  answer: (answer: string) => void;
}

/** Shows a question in the page's own dialog and resolves to the answer given. */
export type Ask = <A extends string>(question: Question<A>) => Promise<A>;

/** The page's one question at a time: what is on screen, and how a workflow asks. */
export function useQuestion(): { pending: PendingQuestion | null; ask: Ask } {
  const [pending, setPending] = useState<PendingQuestion | null>(null);
  const ask: Ask = <A extends string>(question: Question<A>) =>
    new Promise<A>((resolve) => {
      setPending({
        question,
        answer: (answer) => {
          setPending(null);
          resolve(answer as A);
        },
      });
    });
  return { pending, ask };
}

import { useId } from 'preact/hooks';
import { ModalFrame } from './ModalFrame';
import { WithProductName } from './WithProductName';

/** One answer of a question: its button's text and look. */
export interface QuestionAnswer<A extends string> {
  answer: A;
  text: string;
  kind: 'primary' | 'secondary' | 'danger';
}

/** A question the page asks in its own dialog, and how Escape and the first focus answer it. */
export interface Question<A extends string> {
  /** The heading; a question without one is named by its message. */
  title?: string;
  message?: string;
  /** Lines that follow the message as a list, such as the settings a write changes. */
  details?: readonly string[];
  answers: readonly QuestionAnswer<A>[];
  /** The answer Escape gives: the question's Cancel. */
  cancel: A;
  /** The answer whose button has the focus when the question opens. */
  focus: A;
}

interface QuestionDialogProps<A extends string> {
  question: Question<A>;
  onAnswer: (answer: A) => void;
}

/**
 * A question with one button per answer. Enter answers only through the button that has the focus:
 * the dialog itself does not treat Enter as a confirmation.
 */
export function QuestionDialog<A extends string>({ question, onAnswer }: QuestionDialogProps<A>) {
  const id = useId();
  const titleId = `${id}-title`;
  const messageId = `${id}-message`;
  const detailsId = `${id}-details`;
  const hasTitle = question.title !== undefined;
  const hasMessage = question.message !== undefined;
  const details = question.details ?? [];
  const described = [
    ...(hasTitle && hasMessage ? [messageId] : []),
    ...(details.length > 0 ? [detailsId] : []),
  ];
  return (
    <ModalFrame
      role="alertdialog"
      labelledBy={hasTitle ? titleId : messageId}
      describedBy={described.length > 0 ? described.join(' ') : undefined}
      onEscape={() => onAnswer(question.cancel)}
    >
      {hasTitle && (
        <h2 id={titleId}>
          <WithProductName text={question.title ?? ''} />
        </h2>
      )}
      {hasMessage && (
        <p id={messageId} class="modal-lead">
          <WithProductName text={question.message ?? ''} />
        </p>
      )}
      {details.length > 0 && (
        <ul id={detailsId} class="question-details">
          {details.map((line) => (
            <li key={line}>{line}</li>
          ))}
        </ul>
      )}
      <div class="modal-actions">
        {question.answers.map(({ answer, text, kind }) => (
          <button
            key={answer}
            type="button"
            class={kind}
            data-autofocus={answer === question.focus ? true : undefined}
            onClick={() => onAnswer(answer)}
          >
            {text}
          </button>
        ))}
      </div>
    </ModalFrame>
  );
}

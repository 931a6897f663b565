import { useEffect, useRef, useState } from 'preact/hooks';
import { loggerListTexts, tagFieldLabel } from '../texts/uiTexts';
import { useTranslator } from './translatorContext';

interface TagFieldProps {
  /** The logger's name, which the field's accessible name says. */
  loggerName: string;
  tag: string | null;
  /** The logger tells something a tag can find it by again. */
  taggable: boolean;
  /** Keeps the tag; resolves whether it was kept (the field says what is kept either way). */
  onSet: (tag: string) => Promise<boolean>;
}

/**
 * A logger's tag, edited in place: Enter or leaving the field keeps it, Escape gives the kept one back.
 * The tag stays on this computer; nothing is written to the logger.
 */
export function TagField({ loggerName, tag, taggable, onSet }: TagFieldProps) {
  const tr = useTranslator();
  const [draft, setDraft] = useState(tag ?? '');
  const [editing, setEditing] = useState(false);
  // Escape leaves the field without keeping what was typed: the blur that follows must not keep it.
  const cancelled = useRef(false);
  // A tag kept elsewhere (another row's set, the first listing) shows unless the user is typing.
  useEffect(() => {
    if (!editing) setDraft(tag ?? '');
  }, [tag, editing]);

  const commit = async () => {
    const typed = draft;
    if (cancelled.current || typed.trim() === (tag ?? '')) {
      cancelled.current = false;
      setDraft(tag ?? '');
      return setEditing(false);
    }
    // What was typed stays in the field until the store answers: then the kept tag shows, which is
    // the typed one, trimmed, or the old one after a refusal.
    const kept = await onSet(typed);
    setDraft(kept ? typed.trim() : (tag ?? ''));
    setEditing(false);
  };

  // A logger a tag could not find again gets none: a dash, with the reason on hover and to a screen
  // reader, rather than a field that can never be used.
  if (!taggable) {
    return (
      <span class="tag-field-none" title={tr.known(loggerListTexts.untaggable)}>
        <span aria-hidden="true">—</span>
        <span class="visually-hidden">{tr.known(loggerListTexts.untaggable)}</span>
      </span>
    );
  }
  return (
    <input
      type="text"
      class="tag-field"
      value={draft}
      maxLength={64}
      placeholder={tr.known(loggerListTexts.addTag)}
      title={tag ?? undefined}
      aria-label={tagFieldLabel(loggerName, tr)}
      onFocus={() => setEditing(true)}
      onInput={(event) => setDraft(event.currentTarget.value)}
      onBlur={() => void commit()}
      onKeyDown={(event) => {
        if (event.key === 'Enter') event.currentTarget.blur();
        if (event.key === 'Escape') {
          // The kept tag comes back, and the Escape goes no further (it would leave a view).
          event.stopPropagation();
          cancelled.current = true;
          event.currentTarget.blur();
        }
      }}
    />
  );
}

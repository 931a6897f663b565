import type { JSX } from 'preact';
import { useEffect, useId, useState } from 'preact/hooks';
import type { ProfileInfo } from '../bridge';
import type { UiTexts } from '../texts/uiTexts';

interface ProfileSidebarProps {
  profiles: readonly ProfileInfo[];
  texts: UiTexts;
  selectedId: string;
  /** The selected profile has edits that are not saved. */
  dirty: boolean;
  /** A short note after a successful save; empty while there is none. */
  notice: string;
  onSelect: (id: string) => void;
  onLoad: () => void;
  onSave: () => void;
  onSaveAs: () => void;
  onDelete: () => void;
}

// Entries are told apart by their file: ids can repeat (every file name that is not valid UTF-8 lists
// as "profile"), and repeated keys would let one entry take over another's element.
const entryKey = (profile: ProfileInfo) => profile.path;

/**
 * Where a key moves the list's focus: the index of the entry to focus, or undefined for keys the
 * list leaves alone. Moving stops at both ends, as in a listbox.
 */
export function listMove(key: string, index: number, count: number): number | undefined {
  switch (key) {
    case 'ArrowDown':
      return Math.min(index + 1, count - 1);
    case 'ArrowUp':
      return Math.max(index - 1, 0);
    case 'Home':
      return 0;
    case 'End':
      return count - 1;
    default:
      return undefined;
  }
}

/**
 * The profile list and its actions. The list is one Tab stop (a listbox with a roving tab stop):
 * the arrow keys, Home and End move the focus through it, and Enter or Space selects. Selection does
 * not follow the focus, since selecting loads a profile and may ask about unsaved edits.
 */
export function ProfileSidebar({
  profiles,
  texts,
  selectedId,
  dirty,
  notice,
  onSelect,
  onLoad,
  onSave,
  onSaveAs,
  onDelete,
}: ProfileSidebarProps) {
  const headingId = useId();
  // The entry the arrow keys last moved to; it gives way to the selection whenever that changes.
  const [cursor, setCursor] = useState<string | null>(null);
  useEffect(() => setCursor(null), [selectedId]);

  // The selected profile may be gone from the list after a refresh; then Save leads to Save As.
  const selected = profiles.find((profile) => profile.id === selectedId);
  const tabStop =
    profiles.find((profile) => entryKey(profile) === cursor) ?? selected ?? profiles[0];

  const onKeyDown = (event: JSX.TargetedKeyboardEvent<HTMLUListElement>) => {
    const items = [...event.currentTarget.querySelectorAll<HTMLElement>('[role="option"]')];
    const index = items.indexOf(event.target as HTMLElement);
    if (index < 0) return;
    if (event.key === 'Enter' || event.key === ' ') {
      event.preventDefault();
      onSelect(profiles[index]!.id);
      return;
    }
    const next = listMove(event.key, index, items.length);
    if (next === undefined) return;
    event.preventDefault();
    setCursor(entryKey(profiles[next]!));
    items[next]!.focus();
  };

  return (
    <aside class="sidebar">
      <h2 id={headingId}>{texts.profiles}</h2>
      <ul class="profile-list" role="listbox" aria-labelledby={headingId} onKeyDown={onKeyDown}>
        {profiles.map((profile) => {
          const isSelected = profile.id === selectedId;
          return (
            <li
              key={entryKey(profile)}
              role="option"
              aria-selected={isSelected}
              tabIndex={profile === tabStop ? 0 : -1}
              class={isSelected ? 'profile-item active' : 'profile-item'}
              onClick={() => {
                setCursor(entryKey(profile));
                onSelect(profile.id);
              }}
            >
              <span>{profile.displayName}</span>
              {profile.builtIn && <em>{texts.builtIn}</em>}
              {/* The selected entry keeps the mark's room while nothing is edited, so that the mark
                  appearing at the first keystroke does not rewrap its name and move the rows below. */}
              {isSelected && (
                <em
                  class={dirty ? 'profile-edited' : 'profile-edited unmarked'}
                  aria-hidden={!dirty}
                >
                  {texts.edited}
                </em>
              )}
            </li>
          );
        })}
      </ul>
      <div class="sidebar-actions">
        <button type="button" onClick={onLoad}>
          {texts.load}
        </button>
        <button type="button" disabled={selected?.builtIn === true} onClick={onSave}>
          {texts.save}
        </button>
        <button type="button" onClick={onSaveAs}>
          {texts.saveAs}
        </button>
        <button
          type="button"
          class="danger"
          disabled={!selected || selected.builtIn}
          onClick={onDelete}
        >
          {texts.delete}
        </button>
      </div>
      {/* Always there, so that assistive technology announces the note when it appears. */}
      <p class="save-notice" role="status">
        {notice}
      </p>
    </aside>
  );
}

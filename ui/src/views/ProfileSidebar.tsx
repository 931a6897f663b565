import type { JSX } from 'preact';
import { useEffect, useId, useLayoutEffect, useRef, useState } from 'preact/hooks';
import type { ProfileInfo, UnlistedProfiles } from '../records';
import { noProfileMatches } from '../texts/profileTexts';
import { profilesNotListedNote, unlistedProfilesNote } from '../texts/uiTexts';
import { useTexts } from './textsContext';
import { useTranslator } from './translatorContext';

interface ProfileSidebarProps {
  profiles: readonly ProfileInfo[];
  selectedId: string;
  /** The selected profile has edits that are not saved. */
  dirty: boolean;
  /** A short note after a successful save; empty while there is none. */
  notice: string;
  /** Profile files the listing left out, while there are any. */
  unlisted: UnlistedProfiles | null;
  /** The listing's failure sentence, or null while the listing works. */
  listingFailure: string | null;
  onSelect: (id: string) => void;
  onLoad: () => void;
  onSave: () => void;
  onSaveAs: () => void;
  onDelete: () => void;
  /** Renames the selected profile (also F2 on its entry). */
  onRename: () => void;
  onDuplicate: () => void;
  onExport: () => void;
}

/** The sidebar's actions on the selected entry that it allows now. */
export interface SelectionAllows {
  save: boolean;
  delete: boolean;
  rename: boolean;
  duplicate: boolean;
  export: boolean;
}

/**
 * What the selected entry allows: Save for any entry but the built-in one (a selected profile gone
 * from the list saves through Save As), Delete and Rename only for a stored profile that is listed,
 * Duplicate and Export… for any listed entry. The buttons and the window's menu go by it alike.
 */
export function selectionAllows(
  profiles: readonly ProfileInfo[],
  selectedId: string,
): SelectionAllows {
  const selected = profiles.find((profile) => profile.id === selectedId);
  const stored = selected !== undefined && !selected.builtIn;
  return {
    save: selected?.builtIn !== true,
    delete: stored,
    rename: stored,
    duplicate: selected !== undefined,
    export: selected !== undefined,
  };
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
 * From this many entries on, the list draws only the rows in view, each one line high: drawing every
 * row of a list of tens of thousands held the window for minutes. Shorter lists draw every row, and
 * a row grows with its name.
 */
export const windowedFrom = 200;

/**
 * The height of a row of a long list, in CSS pixels: the one place of it. The list hands it to the
 * stylesheet as `--windowed-row-height`, which `.profile-list.windowed .profile-item` is drawn by.
 */
export const windowedRowPx = 34;

/** Above this many entries the list has a filter box. */
export const filterAbove = 10;

/** The entries whose names hold `filter`, in any letter case; all of them for an empty filter. */
export function filteredProfiles(
  profiles: readonly ProfileInfo[],
  filter: string,
): readonly ProfileInfo[] {
  const wanted = filter.trim().toLowerCase();
  if (wanted === '') return profiles;
  return profiles.filter((profile) => profile.displayName.toLowerCase().includes(wanted));
}

/** Rows drawn beyond each edge of the view, so that scrolling shows no empty band before a redraw. */
const extraRows = 8;

/** The view's height until the list is laid out (and in a document without layout). */
const unmeasuredViewPx = 600;

/** The entries a long list draws: those in view, and the Tab stop wherever it is. */
export function drawnIndices(
  count: number,
  scrollTop: number,
  viewPx: number,
  tabStop: number,
): number[] {
  const first = Math.max(0, Math.floor(scrollTop / windowedRowPx) - extraRows);
  const end = Math.min(count, Math.ceil((scrollTop + viewPx) / windowedRowPx) + extraRows);
  const indices: number[] = [];
  if (tabStop >= 0 && tabStop < first) indices.push(tabStop);
  for (let i = first; i < end; i++) indices.push(i);
  if (tabStop >= end && tabStop < count) indices.push(tabStop);
  return indices;
}

/** The scroll position that shows row `index` whole, moving as little as possible. */
function scrollToShow(index: number, scrollTop: number, viewPx: number): number {
  const top = index * windowedRowPx;
  if (top < scrollTop) return top;
  if (top + windowedRowPx > scrollTop + viewPx) return Math.max(0, top + windowedRowPx - viewPx);
  return scrollTop;
}

/**
 * The profile list and its actions. The list is one Tab stop (a listbox with a roving tab stop):
 * the arrow keys, Home and End move the focus through it, Enter or Space selects, and F2 renames the
 * selected entry. Selection does not follow the focus, since selecting loads a profile and may ask
 * about unsaved edits. A long list has a filter box above it; the filter only hides entries, so the
 * selection stays what it was.
 */
export function ProfileSidebar({
  profiles: allProfiles,
  selectedId,
  dirty,
  notice,
  unlisted,
  listingFailure,
  onSelect,
  onLoad,
  onSave,
  onSaveAs,
  onDelete,
  onRename,
  onDuplicate,
  onExport,
}: ProfileSidebarProps) {
  const texts = useTexts();
  const tr = useTranslator();
  const headingId = useId();
  const filterId = useId();
  const [filter, setFilter] = useState('');
  const filterable = allProfiles.length > filterAbove;
  const profiles = filterable ? filteredProfiles(allProfiles, filter) : allProfiles;
  const listRef = useRef<HTMLUListElement>(null);
  // The entry the arrow keys last moved to; it gives way to the selection whenever that changes.
  const [cursor, setCursor] = useState<string | null>(null);
  useEffect(() => setCursor(null), [selectedId]);
  // The entry to focus once it is drawn: a key can move to a row of a long list not drawn yet.
  const focusPending = useRef<number | null>(null);

  const windowed = profiles.length >= windowedFrom;
  const [scrollTop, setScrollTop] = useState(0);
  const [viewPx, setViewPx] = useState(unmeasuredViewPx);

  // The selected profile may be gone from the list after a refresh; then Save leads to Save As.
  const selectedIndex = profiles.findIndex((profile) => profile.id === selectedId);
  // By the whole list: an entry the filter hides is still selected.
  const allows = selectionAllows(allProfiles, selectedId);
  const cursorIndex =
    cursor === null ? -1 : profiles.findIndex((profile) => entryKey(profile) === cursor);
  const tabStop = cursorIndex >= 0 ? cursorIndex : selectedIndex >= 0 ? selectedIndex : 0;

  useLayoutEffect(() => {
    const list = listRef.current;
    if (!windowed || !list) return;
    const measure = () => setViewPx(list.clientHeight > 0 ? list.clientHeight : unmeasuredViewPx);
    measure();
    // A list that just grew long may have been scrolled while it drew every row.
    setScrollTop(list.scrollTop);
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(measure);
    observer.observe(list);
    return () => observer.disconnect();
  }, [windowed]);

  /** Scrolls a long list so that row `index` is in view, and draws what is then in view. */
  const bringIntoView = (index: number) => {
    const list = listRef.current;
    if (!windowed || !list || index < 0) return;
    const next = scrollToShow(index, list.scrollTop, viewPx);
    if (next === list.scrollTop) return;
    list.scrollTop = next;
    setScrollTop(next);
  };

  useLayoutEffect(() => bringIntoView(selectedIndex), [selectedId, windowed]);

  // After a switch, Save As… or Load… the selected entry may be far down the list; the focus stays
  // where the workflow left it. A list just drawn is at its top, where its first entry is in view:
  // asking to scroll there would lay out the whole window before its first paint, and at start-up
  // before the page has sent its first commands.
  const drawnBefore = useRef(false);
  useLayoutEffect(() => {
    const atTop = !drawnBefore.current && selectedIndex <= 0;
    drawnBefore.current = true;
    if (atTop) return;
    listRef.current
      ?.querySelector<HTMLElement>('[aria-selected="true"]')
      ?.scrollIntoView({ block: 'nearest' });
  }, [selectedId, allProfiles]);

  useLayoutEffect(() => {
    const index = focusPending.current;
    if (index === null) return;
    focusPending.current = null;
    listRef.current?.querySelector<HTMLElement>(`[aria-posinset="${index + 1}"]`)?.focus();
  });

  const onKeyDown = (event: JSX.TargetedKeyboardEvent<HTMLUListElement>) => {
    const target = event.target as HTMLElement;
    if (target.getAttribute('role') !== 'option') return;
    const index = Number(target.getAttribute('aria-posinset')) - 1;
    const profile = profiles[index];
    if (!profile) return;
    if (event.key === 'Enter' || event.key === ' ') {
      event.preventDefault();
      onSelect(profile.id);
      return;
    }
    if (event.key === 'F2') {
      event.preventDefault();
      if (profile.id === selectedId && !profile.builtIn) onRename();
      return;
    }
    const next = listMove(event.key, index, profiles.length);
    if (next === undefined) return;
    event.preventDefault();
    setCursor(entryKey(profiles[next]!));
    bringIntoView(next);
    const drawn = event.currentTarget.querySelector<HTMLElement>(`[aria-posinset="${next + 1}"]`);
    if (drawn) drawn.focus();
    else focusPending.current = next;
  };

  const row = (profile: ProfileInfo, index: number) => {
    const isSelected = profile.id === selectedId;
    return (
      <li
        key={entryKey(profile)}
        role="option"
        aria-selected={isSelected}
        aria-setsize={profiles.length}
        aria-posinset={index + 1}
        tabIndex={index === tabStop ? 0 : -1}
        class={isSelected ? 'profile-item active' : 'profile-item'}
        onClick={() => {
          setCursor(entryKey(profile));
          onSelect(profile.id);
        }}
      >
        {/* Every row is one line high, a long name cut with an ellipsis: the whole name is there on
            hover and, as the entry's text, to assistive technology. */}
        <span title={profile.displayName}>{profile.displayName}</span>
        {profile.builtIn && <em>{texts.builtIn}</em>}
        {/* The selected entry keeps the mark's room while nothing is edited, so that the mark
            appearing at the first keystroke does not rewrap its name and move the rows below. */}
        {isSelected && (
          <em class={dirty ? 'profile-edited' : 'profile-edited unmarked'} aria-hidden={!dirty}>
            {texts.edited}
          </em>
        )}
      </li>
    );
  };

  let rows: JSX.Element[];
  if (!windowed) {
    rows = profiles.map(row);
  } else {
    // Spacers stand in for the rows not drawn, so that the scroll bar and every row's place are
    // those of the whole list.
    rows = [];
    let next = 0;
    const spacer = (before: number, rowCount: number) => (
      <li
        key={`spacer-${before}`}
        role="none"
        aria-hidden="true"
        class="profile-spacer"
        style={{ height: `${rowCount * windowedRowPx}px` }}
      />
    );
    for (const index of drawnIndices(profiles.length, scrollTop, viewPx, tabStop)) {
      if (index > next) rows.push(spacer(index, index - next));
      rows.push(row(profiles[index]!, index));
      next = index + 1;
    }
    if (next < profiles.length) rows.push(spacer(profiles.length, profiles.length - next));
  }

  return (
    <aside class="sidebar">
      <h2 id={headingId}>{texts.profiles}</h2>
      {filterable && (
        <div class="profile-filter">
          {/* The box says what it is for; the caption stays for assistive technology. */}
          <label class="visually-hidden" for={filterId}>
            {texts.filterProfiles}
          </label>
          <input
            id={filterId}
            type="search"
            placeholder={texts.filterProfiles}
            value={filter}
            onInput={(event) => setFilter(event.currentTarget.value)}
            onKeyDown={(event) => {
              if (event.key !== 'Escape' || filter === '') return;
              event.preventDefault();
              setFilter('');
            }}
          />
        </div>
      )}
      {filterable && profiles.length === 0 && (
        <p class="filter-note" role="status">
          {noProfileMatches(filter.trim(), tr)}
        </p>
      )}
      <ul
        ref={listRef}
        class={windowed ? 'profile-list windowed' : 'profile-list'}
        style={windowed ? { '--windowed-row-height': `${windowedRowPx}px` } : undefined}
        role="listbox"
        aria-labelledby={headingId}
        onKeyDown={onKeyDown}
        onScroll={windowed ? (event) => setScrollTop(event.currentTarget.scrollTop) : undefined}
      >
        {rows}
      </ul>
      {listingFailure !== null && (
        <p class="listing-failed-note" role="status">
          {profilesNotListedNote(listingFailure, tr)}
        </p>
      )}
      {unlisted && (
        <p class="unlisted-note" role="status">
          {unlistedProfilesNote(unlisted.count, unlisted.folder, tr)}
        </p>
      )}
      {/* Small buttons in rows, as many to a row as the sidebar's width takes: the list keeps the
          height. The common work first, the work on the selected profile after it, Delete last. */}
      <div class="profile-toolbar" role="group" aria-label={texts.profileActions}>
        <div class="sidebar-actions">
          <button type="button" onClick={onLoad}>
            {texts.load}
          </button>
          <button type="button" disabled={!allows.save} onClick={onSave}>
            {texts.save}
          </button>
          <button type="button" onClick={onSaveAs}>
            {texts.saveAs}
          </button>
        </div>
        <div class="profile-tools">
          <button type="button" disabled={!allows.rename} onClick={onRename}>
            {texts.rename}
          </button>
          <button type="button" disabled={!allows.duplicate} onClick={onDuplicate}>
            {texts.duplicate}
          </button>
          <button type="button" disabled={!allows.export} onClick={onExport}>
            {texts.exportProfile}
          </button>
          <button type="button" class="danger" disabled={!allows.delete} onClick={onDelete}>
            {texts.delete}
          </button>
        </div>
      </div>
      {/* Always there, so that assistive technology announces the note when it appears. */}
      <p class="save-notice" role="status">
        {notice}
      </p>
    </aside>
  );
}

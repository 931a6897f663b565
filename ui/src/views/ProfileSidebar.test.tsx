// @vitest-environment happy-dom
import { cleanup, fireEvent, render, screen } from '@testing-library/preact';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { storedProfile } from '../app/fakeBridge';
import type { ProfileInfo } from '../bridge';
import { builtInProfile } from '../app/records';
import { uiTextsFor } from '../texts/uiTexts';
import { ProfileSidebar } from './ProfileSidebar';

afterEach(cleanup);

const profiles = [
  builtInProfile('Default'),
  storedProfile('p1', 'Lake'),
  storedProfile('p2', 'Road'),
];

function sidebarOf(list: readonly ProfileInfo[], selectedId: string, dirty = false) {
  return (
    <ProfileSidebar
      profiles={list}
      texts={uiTextsFor('macos')}
      selectedId={selectedId}
      dirty={dirty}
      notice=""
      unlisted={null}
      onSelect={() => {}}
      onLoad={() => {}}
      onSave={() => {}}
      onSaveAs={() => {}}
      onDelete={() => {}}
    />
  );
}

/** A stored profile whose file name is not valid UTF-8: the store lists every such one as "profile". */
function undecodableProfile(displayName: string): ProfileInfo {
  return { ...storedProfile('profile', displayName), path: `/p/r7350/${displayName}\ufffd.txt` };
}

function renderSidebar(selectedId: string, { dirty = false, list = profiles } = {}) {
  const handlers = {
    onSelect: vi.fn(),
    onLoad: vi.fn(),
    onSave: vi.fn(),
    onSaveAs: vi.fn(),
    onDelete: vi.fn(),
  };
  const { container } = render(
    <ProfileSidebar
      profiles={list}
      texts={uiTextsFor('macos')}
      selectedId={selectedId}
      dirty={dirty}
      notice=""
      unlisted={null}
      {...handlers}
    />,
  );
  const actions = [...container.querySelectorAll<HTMLButtonElement>('.sidebar-actions button')];
  const listbox = container.querySelector<HTMLElement>('ul.profile-list')!;
  const options = () => [...listbox.querySelectorAll<HTMLElement>('li.profile-item')];
  const tabStops = () =>
    options()
      .filter((option) => option.tabIndex === 0)
      .map((option) => option.querySelector('span')!.textContent);
  const focused = () =>
    (document.activeElement as HTMLElement | null)?.querySelector('span')?.textContent ?? null;
  const press = (key: string) => fireEvent.keyDown(document.activeElement!, { key });
  return { container, handlers, actions, listbox, options, tabStops, focused, press };
}

describe('ProfileSidebar', () => {
  it('lists the profiles in order, marks the selected one and tags the built-in one', () => {
    const { container } = renderSidebar('p1');
    expect(container.querySelector('aside.sidebar > h2')!.textContent).toBe('Profiles');
    const items = [...container.querySelectorAll('ul.profile-list > li')];
    expect(
      items.map((item) => [item.className, item.getAttribute('aria-selected'), item.innerHTML]),
    ).toEqual([
      ['profile-item', 'false', '<span>Default</span><em>Built-in</em>'],
      [
        'profile-item active',
        'true',
        '<span>Lake</span><em class="profile-edited unmarked" aria-hidden="true">edited</em>',
      ],
      ['profile-item', 'false', '<span>Road</span>'],
    ]);
  });

  it.each([
    { selected: 'p1', dirty: true, tags: [['Built-in'], ['edited'], []] },
    { selected: 'p1', dirty: false, tags: [['Built-in'], [], []] },
    { selected: 'default', dirty: true, tags: [['Built-in', 'edited'], [], []] },
    // Nothing is highlighted when the selected profile is gone, so nothing is marked either.
    { selected: 'gone', dirty: true, tags: [['Built-in'], [], []] },
  ])('marks the selected entry edited: $selected, dirty $dirty', ({ selected, dirty, tags }) => {
    const { options } = renderSidebar(selected, { dirty });
    // What is shown: the selected entry's room for the mark is hidden from sight and from readers.
    const shown = (option: HTMLElement) =>
      [...option.querySelectorAll('em')]
        .filter(
          (em) => !em.classList.contains('unmarked') && em.getAttribute('aria-hidden') !== 'true',
        )
        .map((em) => em.textContent);
    expect(options().map(shown)).toEqual(tags);
  });

  it('has the four actions in order', () => {
    const { actions } = renderSidebar('p1');
    expect(actions.map((b) => [b.textContent, b.className])).toEqual([
      ['Load…', ''],
      ['Save', ''],
      ['Save As…', ''],
      ['Delete', 'danger'],
    ]);
  });

  it.each([
    { selected: 'default', disabled: [false, true, false, true] },
    { selected: 'p2', disabled: [false, false, false, false] },
    { selected: 'gone', disabled: [false, false, false, true] },
  ])('enables the actions for selection $selected', ({ selected, disabled }) => {
    const { actions } = renderSidebar(selected);
    expect(actions.map((b) => b.disabled)).toEqual(disabled);
  });

  it('calls its handlers', () => {
    const { handlers, actions } = renderSidebar('p1');
    fireEvent.click(screen.getByText('Road').closest('li')!);
    for (const button of actions) fireEvent.click(button);
    expect(handlers.onSelect.mock.calls).toEqual([['p2']]);
    for (const handler of [handlers.onLoad, handlers.onSave, handlers.onSaveAs, handlers.onDelete])
      expect(handler).toHaveBeenCalledTimes(1);
  });

  // Entries are told apart by their file, not by their id: ids can repeat.
  it('keeps each entry in its own element when profiles with the same id come and go', () => {
    const [lake, road, hill] = ['Lake', 'Road', 'Hill'].map(undecodableProfile);
    const { container, rerender } = render(
      sidebarOf([builtInProfile('Default'), lake!, road!, hill!], 'default'),
    );
    const itemsByName = () =>
      new Map(
        [...container.querySelectorAll<HTMLElement>('.profile-item')].map((item) => [
          item.querySelector('span')!.textContent,
          item,
        ]),
      );
    const before = itemsByName();
    before.get('Road')!.focus();

    rerender(sidebarOf([builtInProfile('Default'), road!, hill!], 'default'));
    const after = itemsByName();
    expect([...after.keys()]).toEqual(['Default', 'Road', 'Hill']);
    for (const [name, item] of after) expect(item).toBe(before.get(name));
    expect(document.activeElement).toBe(after.get('Road'));
  });
});

describe('ProfileSidebar keyboard', () => {
  const many = [
    builtInProfile('Default'),
    storedProfile('a', 'Alpha'),
    storedProfile('b', 'Bravo'),
    storedProfile('c', 'Charlie'),
  ];

  it('is one labelled listbox with one Tab stop, on the selected entry', () => {
    const { listbox, tabStops, options } = renderSidebar('b', { list: many });
    expect(listbox.getAttribute('role')).toBe('listbox');
    expect(document.getElementById(listbox.getAttribute('aria-labelledby')!)!.textContent).toBe(
      'Profiles',
    );
    expect(options().every((option) => option.getAttribute('role') === 'option')).toBe(true);
    expect(tabStops()).toEqual(['Bravo']);
  });

  it('puts the Tab stop on the first entry when the selected one is gone', () => {
    expect(renderSidebar('gone', { list: many }).tabStops()).toEqual(['Default']);
  });

  it('moves with the arrows, Home and End, stopping at both ends, and selects nothing', () => {
    const ui = renderSidebar('a', { list: many });
    ui.options()[1]!.focus();
    const visited: (string | null)[] = [];
    for (const key of [
      'ArrowDown',
      'ArrowDown',
      'ArrowDown',
      'ArrowUp',
      'Home',
      'ArrowUp',
      'End',
    ]) {
      ui.press(key);
      visited.push(ui.focused());
      // The Tab stop goes along, so Tab out and back returns to the same entry.
      expect(ui.tabStops()).toEqual([ui.focused()]);
    }
    expect(visited).toEqual([
      'Bravo',
      'Charlie',
      'Charlie',
      'Bravo',
      'Default',
      'Default',
      'Charlie',
    ]);
    expect(ui.handlers.onSelect).not.toHaveBeenCalled();
  });

  it.each(['Enter', ' '])('selects the focused entry with %j', (key) => {
    const ui = renderSidebar('a', { list: many });
    ui.options()[1]!.focus();
    ui.press('ArrowDown');
    const event = new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true });
    document.activeElement!.dispatchEvent(event);
    expect(ui.handlers.onSelect.mock.calls).toEqual([['b']]);
    // Space would otherwise scroll the list.
    expect(event.defaultPrevented).toBe(true);
  });

  it('leaves other keys, such as Tab, to the browser', () => {
    const ui = renderSidebar('a', { list: many });
    ui.options()[1]!.focus();
    const event = new KeyboardEvent('keydown', { key: 'Tab', bubbles: true, cancelable: true });
    document.activeElement!.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(false);
    expect(ui.focused()).toBe('Alpha');
  });

  it('gives the Tab stop back to the selection when the selection changes', () => {
    const { rerender, container } = render(sidebarOf(many, 'a'));
    const stops = () =>
      [...container.querySelectorAll<HTMLElement>('.profile-item')]
        .filter((item) => item.tabIndex === 0)
        .map((item) => item.querySelector('span')!.textContent);
    container.querySelectorAll<HTMLElement>('.profile-item')[1]!.focus();
    fireEvent.keyDown(document.activeElement!, { key: 'End' });
    expect(stops()).toEqual(['Charlie']);
    // A Load… elsewhere selects another profile.
    rerender(sidebarOf(many, 'b'));
    expect(stops()).toEqual(['Bravo']);
  });
});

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

function sidebarOf(list: readonly ProfileInfo[], selectedId: string) {
  return (
    <ProfileSidebar
      profiles={list}
      texts={uiTextsFor('macos')}
      selectedId={selectedId}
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

function renderSidebar(selectedId: string) {
  const handlers = {
    onSelect: vi.fn(),
    onLoad: vi.fn(),
    onSave: vi.fn(),
    onSaveAs: vi.fn(),
    onDelete: vi.fn(),
  };
  const { container } = render(
    <ProfileSidebar
      profiles={profiles}
      texts={uiTextsFor('macos')}
      selectedId={selectedId}
      {...handlers}
    />,
  );
  const actions = [...container.querySelectorAll<HTMLButtonElement>('.sidebar-actions button')];
  return { container, handlers, actions };
}

describe('ProfileSidebar', () => {
  it('lists the profiles in order, marks the selected one and tags the built-in one', () => {
    const { container } = renderSidebar('p1');
    expect(container.querySelector('aside.sidebar > h2')!.textContent).toBe('Profiles');
    const items = [...container.querySelectorAll('ul.profile-list > li > button')];
    expect(items.map((item) => [item.className, item.innerHTML])).toEqual([
      ['profile-item', '<span>Default</span><em>Built-in</em>'],
      ['profile-item active', '<span>Lake</span>'],
      ['profile-item', '<span>Road</span>'],
    ]);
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
    fireEvent.click(screen.getByText('Road'));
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
        [...container.querySelectorAll<HTMLButtonElement>('.profile-item')].map((item) => [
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

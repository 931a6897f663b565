// @vitest-environment happy-dom
import { readFileSync } from 'node:fs';
import { cleanup, fireEvent, render, screen } from '@testing-library/preact';
import axe from 'axe-core';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { storedProfile } from '../testing/fakeBridge';
import type { ProfileInfo } from '../records';
import { builtInProfile } from '../app/records';
import { ProfileSidebar, windowedFrom, windowedRowPx } from './ProfileSidebar';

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
      selectedId={selectedId}
      dirty={dirty}
      notice=""
      unlisted={null}
      listingFailure={null}
      onSelect={() => {}}
      onLoad={() => {}}
      onSave={() => {}}
      onSaveAs={() => {}}
      onDelete={() => {}}
      onRename={() => {}}
      onDuplicate={() => {}}
      onExport={() => {}}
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
    onRename: vi.fn(),
    onDuplicate: vi.fn(),
    onExport: vi.fn(),
  };
  const { container } = render(
    <ProfileSidebar
      profiles={list}
      selectedId={selectedId}
      dirty={dirty}
      notice=""
      unlisted={null}
      listingFailure={null}
      {...handlers}
    />,
  );
  const actions = [...container.querySelectorAll<HTMLButtonElement>('.profile-toolbar button')];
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
      ['profile-item', 'false', '<span title="Default">Default</span><em>Built-in</em>'],
      [
        'profile-item active',
        'true',
        '<span title="Lake">Lake</span><em class="profile-edited unmarked" aria-hidden="true">edited</em>',
      ],
      ['profile-item', 'false', '<span title="Road">Road</span>'],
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

  it('has the seven actions in order, in one group named for assistive technology', () => {
    const { actions, container } = renderSidebar('p1');
    expect(actions.map((b) => [b.textContent, b.className])).toEqual([
      ['Load…', ''],
      ['Save', ''],
      ['Save As…', ''],
      ['Rename…', ''],
      ['Duplicate', ''],
      ['Export…', ''],
      ['Delete', 'danger'],
    ]);
    expect(screen.getByRole('group', { name: 'Profile actions' })).toBe(
      container.querySelector('.profile-toolbar'),
    );
  });

  // Load…, Save, Save As…, Rename…, Duplicate, Export…, Delete.
  it.each([
    { selected: 'default', disabled: [false, true, false, true, false, false, true] },
    { selected: 'p2', disabled: [false, false, false, false, false, false, false] },
    { selected: 'gone', disabled: [false, false, false, true, true, true, true] },
  ])('enables the actions for selection $selected', ({ selected, disabled }) => {
    const { actions } = renderSidebar(selected);
    expect(actions.map((b) => b.disabled)).toEqual(disabled);
  });

  it('calls its handlers', () => {
    const { handlers, actions } = renderSidebar('p1');
    fireEvent.click(screen.getByText('Road').closest('li')!);
    for (const button of actions) fireEvent.click(button);
    expect(handlers.onSelect.mock.calls).toEqual([['p2']]);
    for (const handler of [
      handlers.onLoad,
      handlers.onSave,
      handlers.onSaveAs,
      handlers.onRename,
      handlers.onDuplicate,
      handlers.onExport,
      handlers.onDelete,
    ])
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

  // Scrolling an entry into view lays out the whole window; a list just drawn is at its top.
  it.each([
    { case: 'drawn with its first entry selected', first: 'default', next: null, scrolled: [] },
    { case: 'drawn with a later entry selected', first: 'p2', next: null, scrolled: ['Road'] },
    { case: 'switched to a later entry', first: 'default', next: 'p2', scrolled: ['Road'] },
    {
      case: 'switched back to its first entry',
      first: 'p2',
      next: 'default',
      scrolled: ['Road', 'Default'],
    },
  ])(
    'scrolls the selection into view only when it may be out of view: $case',
    ({ first, next, scrolled }) => {
      const seen: string[] = [];
      const scroll = vi.spyOn(HTMLElement.prototype, 'scrollIntoView').mockImplementation(function (
        this: HTMLElement,
      ) {
        seen.push(this.querySelector('span')!.textContent!);
      });
      try {
        const { rerender } = render(sidebarOf(profiles, first));
        if (next !== null) rerender(sidebarOf(profiles, next));
        expect(seen).toEqual(scrolled);
      } finally {
        scroll.mockRestore();
      }
    },
  );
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

describe('ProfileSidebar with a long list', () => {
  // Without layout the list's view counts as 600 px: 18 rows of 34 px, and 8 more beyond each edge.
  const rowPx = windowedRowPx;
  const longList = (count: number) => [
    builtInProfile('Default'),
    ...Array.from({ length: count - 1 }, (_, i) =>
      storedProfile(`t${i + 1}`, `Trip ${String(i + 1).padStart(4, '0')}`),
    ),
  ];
  const list = longList(1000);

  /** The list as drawn: each child as a row's place in the list, or a spacer's height in rows. */
  function drawn(listbox: HTMLElement) {
    return [...listbox.children].map((child) => {
      const item = child as HTMLElement;
      if (item.getAttribute('role') === 'none') {
        expect(item.getAttribute('aria-hidden')).toBe('true');
        return { spacer: Number.parseFloat(item.style.height) / rowPx };
      }
      expect(item.getAttribute('aria-setsize')).toBe(String(list.length));
      const at = Number(item.getAttribute('aria-posinset'));
      expect(item.querySelector('span')!.textContent).toBe(list[at - 1]!.displayName);
      return at;
    });
  }

  /** Spacers and rows together cover the whole list once, in order. */
  function coverage(listbox: HTMLElement): number[] {
    const places: number[] = [];
    for (const part of drawn(listbox)) {
      if (typeof part === 'number') places.push(part);
      else for (let i = 0; i < part.spacer; i++) places.push(places.length + 1);
    }
    return places;
  }
  const wholeList = list.map((_, i) => i + 1);
  const range = (from: number, to: number) =>
    Array.from({ length: to - from + 1 }, (_, i) => from + i);

  function scrollTo(listbox: HTMLElement, top: number) {
    listbox.scrollTop = top;
    fireEvent.scroll(listbox);
  }

  it('draws only the rows in view, with spacers that keep the whole list height', () => {
    const { listbox } = renderSidebar('default', { list });
    expect(listbox.className).toBe('profile-list windowed');
    expect(drawn(listbox)).toEqual([...range(1, 26), { spacer: 1000 - 26 }]);

    // 10 px into the 501st row, the 600 px view reaches into the 518th.
    scrollTo(listbox, 500 * rowPx + 10);
    expect(drawn(listbox)).toEqual([
      // The Tab stop stays drawn wherever the view is, so the list keeps its one Tab stop.
      1,
      { spacer: 492 - 1 },
      ...range(501 - 8, 518 + 8),
      { spacer: 1000 - (518 + 8) },
    ]);
    expect(coverage(listbox)).toEqual(wholeList);
  });

  it('draws its rows at the height it places them by, which the stylesheet takes from the list', () => {
    const { listbox } = renderSidebar('default', { list });
    expect(listbox.style.getPropertyValue('--windowed-row-height')).toBe(`${rowPx}px`);
    // The stylesheet's rule holds no height of its own that could drift from the one the rows are placed by.
    const css = readFileSync('src/styles.css', 'utf8');
    const rule = /\.profile-list\.windowed \.profile-item \{([^}]*)\}/.exec(css)![1];
    expect(rule.trim()).toBe('height: var(--windowed-row-height);');
  });

  it('walks the whole list from the keyboard, drawing and focusing the rows it reaches', () => {
    const ui = renderSidebar('default', { list });
    ui.options()[0]!.focus();
    ui.press('End');
    expect(ui.focused()).toBe('Trip 0999');
    expect(ui.tabStops()).toEqual(['Trip 0999']);
    expect(document.activeElement!.getAttribute('aria-posinset')).toBe('1000');
    // The focused row is scrolled into view: its bottom meets the view's.
    expect(ui.listbox.scrollTop).toBe(1000 * rowPx - 600);
    ui.press('ArrowUp');
    expect(ui.focused()).toBe('Trip 0998');
    ui.press('Home');
    expect(ui.focused()).toBe('Default');
    expect(ui.listbox.scrollTop).toBe(0);
    ui.press('End');
    ui.press('ArrowDown');
    expect(ui.focused()).toBe('Trip 0999');
    fireEvent.keyDown(document.activeElement!, { key: 'Enter' });
    expect(ui.handlers.onSelect.mock.calls).toEqual([['t999']]);
    expect(coverage(ui.listbox)).toEqual(wholeList);
  });

  it('scrolls the selected entry into view when the selection changes', () => {
    const { rerender, container } = render(sidebarOf(list, 'default'));
    const listbox = container.querySelector<HTMLElement>('ul.profile-list')!;
    rerender(sidebarOf(list, 't700'));
    const selected = listbox.querySelector<HTMLElement>('[aria-selected="true"]')!;
    expect(selected.querySelector('span')!.textContent).toBe('Trip 0700');
    expect(selected.getAttribute('aria-posinset')).toBe('701');
    expect(selected.tabIndex).toBe(0);
    expect(listbox.scrollTop).toBe(701 * rowPx - 600);
    expect(listbox.querySelectorAll('[aria-selected="true"]')).toHaveLength(1);
    // Back up the list: the entry lands at the top edge of the view.
    rerender(sidebarOf(list, 't100'));
    expect(listbox.scrollTop).toBe(100 * rowPx);
    expect(coverage(listbox)).toEqual(wholeList);
  });

  it.each([
    { count: windowedFrom - 1, windowed: false },
    { count: windowedFrom, windowed: true },
  ])('draws every row of a list of $count only below the threshold', ({ count, windowed }) => {
    const { listbox, options } = renderSidebar('default', { list: longList(count) });
    expect(listbox.classList.contains('windowed')).toBe(windowed);
    expect(options().length === count).toBe(!windowed);
  });
});

describe('ProfileSidebar notes below the list', () => {
  const folder = '/home/u/profiles/r7350';
  const sentence = 'Permission denied (os error 13)';

  it.each([
    { name: 'no note', unlisted: null, failure: null, shown: [] },
    {
      name: 'one file left out',
      unlisted: { count: 1, folder },
      failure: null,
      shown: [
        [
          'unlisted-note',
          '1 file in the profile folder is not listed: its name is not valid UTF-8. Rename it in /home/u/profiles/r7350 to see it here.',
        ],
      ],
    },
    {
      name: 'three files left out',
      unlisted: { count: 3, folder },
      failure: null,
      shown: [
        [
          'unlisted-note',
          '3 files in the profile folder are not listed: their names are not valid UTF-8. Rename them in /home/u/profiles/r7350 to see them here.',
        ],
      ],
    },
    {
      name: 'a failed listing',
      unlisted: null,
      failure: sentence,
      shown: [['listing-failed-note', `The profiles could not be listed: ${sentence}`]],
    },
  ])('draws $name as a quiet status right after the list', ({ unlisted, failure, shown }) => {
    const { container } = render(
      <ProfileSidebar
        profiles={profiles.slice(0, 1)}
        selectedId="default"
        dirty={false}
        notice=""
        unlisted={unlisted}
        listingFailure={failure}
        onSelect={() => {}}
        onLoad={() => {}}
        onSave={() => {}}
        onSaveAs={() => {}}
        onDelete={() => {}}
        onRename={() => {}}
        onDuplicate={() => {}}
        onExport={() => {}}
      />,
    );
    const notes = [...container.querySelectorAll('.unlisted-note, .listing-failed-note')];
    expect(notes.map((note) => [note.className, note.textContent])).toEqual(shown);
    for (const note of notes) {
      expect(note.getAttribute('role')).toBe('status');
      expect(note.previousElementSibling!.className).toBe('profile-list');
    }
  });
});

describe('ProfileSidebar filter and profile tools', () => {
  const named = (count: number) => [
    builtInProfile('Default'),
    ...Array.from({ length: count }, (_, i) =>
      storedProfile(`p${i}`, i % 2 === 0 ? `Alpine ${i}` : `Road ${i}`),
    ),
  ];
  const filterBox = () => screen.queryByLabelText('Filter profiles') as HTMLInputElement | null;
  const names = (options: () => HTMLElement[]) =>
    options().map((option) => option.querySelector('span')!.textContent);

  it.each([
    { entries: 10, filter: false },
    { entries: 11, filter: true },
  ])('has a filter box with $entries entries: $filter', ({ entries, filter }) => {
    renderSidebar('default', { list: named(entries - 1) });
    expect(filterBox() !== null).toBe(filter);
  });

  it('narrows the list as one types, keeps the selection, and says when nothing matches', async () => {
    const { options, container } = renderSidebar('p1', { list: named(12) });
    fireEvent.input(filterBox()!, { target: { value: ' alPINE 1' } });
    expect(names(options)).toEqual(['Alpine 10']);
    expect(options().map((option) => option.getAttribute('aria-setsize'))).toEqual(['1']);
    // The selected entry (Road 1) is filtered out and still selected: its actions stay usable.
    const tools = [...container.querySelectorAll<HTMLButtonElement>('.profile-tools button')];
    expect(tools.map((b) => b.disabled)).toEqual([false, false, false, false]);
    fireEvent.input(filterBox()!, { target: { value: 'Lake' } });
    expect(names(options)).toEqual([]);
    expect(container.querySelector('.filter-note')!.textContent).toBe(
      'No profile matches \u201cLake\u201d.',
    );
    const result = await axe.run(container, { rules: { 'color-contrast': { enabled: false } } });
    expect(result.violations.map((violation) => violation.id)).toEqual([]);
    fireEvent.keyDown(filterBox()!, { key: 'Escape' });
    expect(filterBox()!.value).toBe('');
    expect(options()).toHaveLength(13);
    expect(container.querySelector('.filter-note')).toBeNull();
  });

  it('moves through the filtered entries only with the arrow keys', () => {
    const { options, focused, press } = renderSidebar('default', { list: named(12) });
    fireEvent.input(filterBox()!, { target: { value: 'road' } });
    options()[0]!.focus();
    press('End');
    expect(focused()).toBe('Road 11');
    press('Home');
    expect(focused()).toBe('Road 1');
  });

  it.each([
    { selected: 'default', focus: 'Default', renames: 0, tools: [true, false, false] },
    { selected: 'p2', focus: 'Road', renames: 1, tools: [false, false, false] },
    { selected: 'p2', focus: 'Lake', renames: 0, tools: [false, false, false] },
    { selected: 'gone', focus: 'Lake', renames: 0, tools: [true, true, true] },
  ])(
    'F2 on $focus with $selected selected renames $renames times',
    ({ selected, focus, renames, tools }) => {
      const { handlers, container } = renderSidebar(selected);
      const entry = screen.getByText(focus).closest('li')!;
      entry.focus();
      fireEvent.keyDown(entry, { key: 'F2' });
      expect(handlers.onRename).toHaveBeenCalledTimes(renames);
      const buttons = [...container.querySelectorAll<HTMLButtonElement>('.profile-tools button')];
      // Delete goes by the rule Rename goes by: a stored profile that is listed.
      expect(buttons.map((b) => [b.textContent, b.disabled])).toEqual(
        ['Rename…', 'Duplicate', 'Export…', 'Delete'].map((text, i) => [text, tools[i % 3]]),
      );
      for (const button of buttons) fireEvent.click(button);
      expect(handlers.onDuplicate).toHaveBeenCalledTimes(tools[1] ? 0 : 1);
      expect(handlers.onExport).toHaveBeenCalledTimes(tools[2] ? 0 : 1);
    },
  );
});

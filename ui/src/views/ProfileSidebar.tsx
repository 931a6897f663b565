import type { ProfileInfo } from '../bridge';
import type { UiTexts } from '../texts/uiTexts';

interface ProfileSidebarProps {
  profiles: readonly ProfileInfo[];
  texts: UiTexts;
  selectedId: string;
  onSelect: (id: string) => void;
  onLoad: () => void;
  onSave: () => void;
  onSaveAs: () => void;
  onDelete: () => void;
}

export function ProfileSidebar({
  profiles,
  texts,
  selectedId,
  onSelect,
  onLoad,
  onSave,
  onSaveAs,
  onDelete,
}: ProfileSidebarProps) {
  // The selected profile may be gone from the list after a refresh; then Save leads to Save As.
  const selected = profiles.find((profile) => profile.id === selectedId);
  return (
    <aside class="sidebar">
      <h2>{texts.profiles}</h2>
      <ul class="profile-list">
        {/* Keyed by the file: ids can repeat (every file name that is not valid UTF-8 lists as
            "profile"), and repeated keys would let one entry take over another's element. */}
        {profiles.map((profile) => (
          <li key={profile.path}>
            <button
              type="button"
              class={profile.id === selectedId ? 'profile-item active' : 'profile-item'}
              onClick={() => onSelect(profile.id)}
            >
              <span>{profile.displayName}</span>
              {profile.builtIn && <em>{texts.builtIn}</em>}
            </button>
          </li>
        ))}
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
    </aside>
  );
}

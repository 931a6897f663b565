import type { ProfileInfo } from '../bridge';
import { staticTexts } from '../texts/uiTexts';

interface ProfileSidebarProps {
  profiles: readonly ProfileInfo[];
  selectedId: string;
  onSelect: (id: string) => void;
  onLoad: () => void;
  onSave: () => void;
  onSaveAs: () => void;
  onDelete: () => void;
}

export function ProfileSidebar({
  profiles,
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
      <h2>{staticTexts.profiles}</h2>
      <ul class="profile-list">
        {profiles.map((profile) => (
          <li key={profile.id}>
            <button
              type="button"
              class={profile.id === selectedId ? 'profile-item active' : 'profile-item'}
              onClick={() => onSelect(profile.id)}
            >
              <span>{profile.displayName}</span>
              {profile.builtIn && <em>{staticTexts.builtIn}</em>}
            </button>
          </li>
        ))}
      </ul>
      <div class="sidebar-actions">
        <button type="button" onClick={onLoad}>
          {staticTexts.load}
        </button>
        <button type="button" disabled={selected?.builtIn === true} onClick={onSave}>
          {staticTexts.save}
        </button>
        <button type="button" onClick={onSaveAs}>
          {staticTexts.saveAs}
        </button>
        <button
          type="button"
          class="danger"
          disabled={!selected || selected.builtIn}
          onClick={onDelete}
        >
          {staticTexts.delete}
        </button>
      </div>
    </aside>
  );
}

import { useEffect, useRef, useState } from 'preact/hooks';
import { countUnlistedProfiles } from '../bridge';
import { sentenceOf } from '../commandError';
import { commandOfPress } from '../menuKeys';
import type { OpenDialogs } from '../views/openDialogs';

export interface HelpPageState {
  isOpen: boolean;
  /**
   * The profile folder as the native side names it (the store's own fact, never written again here):
   * null until it answers, and the sentence why it cannot where it fails.
   */
  profilesFolder: { folder: string } | { failure: string } | null;
  open: () => void;
  close: () => void;
}

/**
 * The Help page: open and closed, the profile folder it names, and F1 in the page (the native menu's
 * F1 arrives as a command and calls `open` the same way). F1 under an open dialog (one of `dialogs`)
 * is the dialog's.
 */
export function useHelpPage(deviceId: string, dialogs: OpenDialogs): HelpPageState {
  const [isOpen, setOpen] = useState(false);
  const [folder, setFolder] = useState<HelpPageState['profilesFolder']>(null);
  const alive = useRef(true);
  useEffect(
    () => () => {
      alive.current = false;
    },
    [],
  );

  const open = () => {
    if (dialogs.anyOpen.value) return;
    setOpen(true);
    // The listing of unlisted files answers with the folder the store uses.
    countUnlistedProfiles(deviceId)
      .then((answer) => alive.current && setFolder({ folder: answer.folder }))
      .catch((error: unknown) => alive.current && setFolder({ failure: sentenceOf(error) }));
  };
  const latestOpen = useRef(open);
  latestOpen.current = open;

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.defaultPrevented || commandOfPress(event, ['help'], 'control') === null) return;
      event.preventDefault();
      latestOpen.current();
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, []);

  return {
    isOpen,
    profilesFolder: folder,
    open,
    close: () => setOpen(false),
  };
}

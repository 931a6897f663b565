import { useEffect } from 'preact/hooks';

/**
 * The window's title: the application's name alone for the built-in entry (null), else the profile's
 * name before it; a leading "• " while the form holds unsaved edits, as desktop editors mark them.
 */
export function windowTitle(appTitle: string, profileName: string | null, edited: boolean): string {
  const title = profileName === null ? appTitle : `${profileName} — ${appTitle}`;
  return edited ? `• ${title}` : title;
}

/** Keeps `document.title`, which the shell's window follows, to `windowTitle`. */
export function useWindowTitle(appTitle: string, profileName: string | null, edited: boolean) {
  const title = windowTitle(appTitle, profileName, edited);
  useEffect(() => {
    document.title = title;
  }, [title]);
}

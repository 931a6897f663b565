// Copies a text to the clipboard: through the clipboard interface where the web view grants it, else
// through a selected text area and the copy command, which older web views still honour.

/** Resolves to whether the text reached the clipboard. */
export async function copyText(text: string): Promise<boolean> {
  try {
    if (typeof navigator !== 'undefined' && navigator.clipboard?.writeText) {
      await navigator.clipboard.writeText(text);
      return true;
    }
  } catch {
    // Refused (no permission, no focus): the copy command below may still work.
  }
  return copyThroughSelection(text);
}

function copyThroughSelection(text: string): boolean {
  // The selection takes the focus; the user's place is given back afterwards.
  const focused = document.activeElement;
  const area = document.createElement('textarea');
  area.setAttribute('readonly', '');
  area.setAttribute('aria-hidden', 'true');
  area.style.position = 'fixed';
  area.style.opacity = '0';
  document.body.appendChild(area);
  area.value = text;
  try {
    area.focus();
    area.select();
    return typeof document.execCommand === 'function' && document.execCommand('copy');
  } catch {
    return false;
  } finally {
    area.remove();
    if (focused instanceof HTMLElement) focused.focus();
  }
}

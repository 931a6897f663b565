import { createContext } from 'preact';
import { useContext } from 'preact/hooks';
import { getDeviceModule } from '../model';
import { uiTextsFor, type UiTexts } from '../texts/uiTexts';

/**
 * The window's texts, for the host it runs on (the names of its file manager and its keys): the
 * application provides them once, and every view reads them here instead of being handed them. A view
 * drawn without a provider (its own test) gets the texts of a host the page knows nothing special of,
 * for the built-in device.
 */
export const TextsContext = createContext<UiTexts>(uiTextsFor('other', getDeviceModule()));

export function useTexts(): UiTexts {
  return useContext(TextsContext);
}

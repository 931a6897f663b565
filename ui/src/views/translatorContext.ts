import { createContext } from 'preact';
import { useContext } from 'preact/hooks';
import { english, type Translator } from '../i18n/translator';

/**
 * The window's translator: the application provides the one made for the chosen language, and a view
 * formats its messages with it. A view drawn without a provider (its own test) speaks English.
 */
export const TranslatorContext = createContext<Translator>(english);

export function useTranslator(): Translator {
  return useContext(TranslatorContext);
}

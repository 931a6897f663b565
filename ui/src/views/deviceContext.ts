import { createContext } from 'preact';
import { useContext, useMemo } from 'preact/hooks';
import { getDeviceModule, type DeviceModule, type FieldText } from '../model';
import { useTranslator } from './translatorContext';

/**
 * The device the window configures: its catalogue, reader, writer and rules. The application provides
 * it once and views read it here, never from the catalogue itself, so that a view shows whichever
 * device it is given. A view drawn without a provider (its own test) gets the built-in device.
 */
export const DeviceContext = createContext<DeviceModule>(getDeviceModule());

export function useDevice(): DeviceModule {
  return useContext(DeviceContext);
}

/** The captions, help and choices of `module`'s settings in the window's language, made once per language. */
export function useFieldTexts<Key extends string>(
  module: DeviceModule<Key>,
): Readonly<Record<Key, FieldText>> {
  const tr = useTranslator();
  return useMemo(() => module.fieldTextsIn(tr), [module, tr]);
}

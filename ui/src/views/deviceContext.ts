import { createContext } from 'preact';
import { useContext } from 'preact/hooks';
import { getDeviceModule, type DeviceModule } from '../model';

/**
 * The device the window configures: its catalogue, reader, writer and rules. The application provides
 * it once and views read it here, never from the catalogue itself, so that a view shows whichever
 * device it is given. A view drawn without a provider (its own test) gets the built-in device.
 */
export const DeviceContext = createContext<DeviceModule>(getDeviceModule());

export function useDevice(): DeviceModule {
  return useContext(DeviceContext);
}

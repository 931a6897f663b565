import { useLayoutEffect, useMemo, useState } from 'preact/hooks';
import { getHostOs } from '../bridge';
import type { DeviceNames } from '../model';
import { english, type Translator } from '../i18n/translator';
import { uiTextsFor, type UiTexts } from '../texts/uiTexts';

/**
 * The views' texts in `tr`'s language for the host system the shell reports, naming the device the window configures. Until it answers, and when it fails, the
 * texts are those of "other"; the question is never shown to the user.
 */
export function useHostTexts(device: DeviceNames, tr: Translator = english): UiTexts {
  const [hostOs, setHostOs] = useState<string>('other');
  // Right after the first render, not after the first paint: a plain effect waits for the next
  // frame, which costs the first command up to 100 ms at every start.
  useLayoutEffect(() => {
    let gone = false;
    getHostOs()
      .then((answer) => !gone && setHostOs(answer))
      .catch(() => !gone && setHostOs('other'));
    return () => {
      gone = true;
    };
  }, []);
  return useMemo(() => uiTextsFor(hostOs, device, tr), [hostOs, device, tr]);
}

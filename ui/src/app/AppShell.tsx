import { useEffect, useState } from 'preact/hooks';
import { getHostOs, type HostOs } from '../bridge';

// Placeholder until the full application lands: it starts as the application will, by asking the
// native side for the host system.
export function AppShell() {
  const [hostOs, setHostOs] = useState<HostOs>('other');
  useEffect(() => {
    let gone = false;
    getHostOs()
      .then((answer) => !gone && setHostOs(answer))
      .catch(() => !gone && setHostOs('other'));
    return () => {
      gone = true;
    };
  }, []);
  return (
    <div class="app-shell" data-host-os={hostOs}>
      Veltrana R-7350 Config Toolkit
    </div>
  );
}

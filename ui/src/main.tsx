// The start of the page: render AppShell into #root. Everything the user sees lives inside it. The
// first render's queries go out first, so that their answers are on the way while it draws, and while
// the chosen language's catalogue loads.
import { render } from 'preact';
import { AppShell } from './app/AppShell';
import { askStartupQueries } from './app/startupQueries';
import { translatorFor } from './i18n/locale';
import { getDeviceModule } from './model';
import './styles.css';

askStartupQueries(getDeviceModule().id);
// The language's catalogue is a chunk of its own, loaded before the first render so that the window
// never shows English first; English loads nothing.
void translatorFor(navigator.languages).then((translator) => {
  document.documentElement.lang = translator.locale;
  const root = document.getElementById('root');
  if (root) render(<AppShell translator={translator} />, root);
});

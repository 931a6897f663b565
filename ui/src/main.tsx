// The start of the page: render AppShell into #root. Everything the user sees lives inside it. The
// first render's queries go out first, so that their answers are on the way while it draws.
import { render } from 'preact';
import { AppShell } from './app/AppShell';
import { askStartupQueries } from './app/startupQueries';
import { getDeviceModule } from './model';
import './styles.css';

askStartupQueries(getDeviceModule().id);
const root = document.getElementById('root');
if (root) render(<AppShell />, root);

// The start of the page: render AppShell into #root. Everything the user sees lives inside it.
import { render } from 'preact';
import { AppShell } from './app/AppShell';
import './styles.css';

const root = document.getElementById('root');
if (root) render(<AppShell />, root);

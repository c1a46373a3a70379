import { hydrateRoot } from 'react-dom/client';
// First import: the bridge must be taken off the global before any other script can reach it.
import '../shell/host/invokeCommand';
import { App } from './App';
import './index.css';

const root = document.getElementById('root');
if (!root) throw new Error('Mount point #root is missing');

// The document already shows the first screen, rendered from the same tree when the page was built; React takes
// that markup over instead of drawing it again.
hydrateRoot(root, <App />);

import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
// Imported first so the bridge is taken off the global before any other script can see it.
import '../shell/invokeCommand';
import { openInBrowser } from '../shell/loadOpener';
import './index.css';

const root = document.getElementById('root');
if (!root) throw new Error('Mount point #root is missing');
createRoot(root).render(
  <StrictMode>
    <button type="button" onClick={() => void openInBrowser('https://www.twitch.tv/activate')}>
      Tessellon
    </button>
  </StrictMode>,
);

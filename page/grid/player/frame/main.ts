import './playerFrame.css';
import { loadTwitchEmbedScript } from '../loadTwitchEmbedScript';
import { PAGE_ORIGIN } from '../playerFrameProtocol';
import { createPlayerFrameController } from './playerFrameController';

// A player frame serves the page that embeds it, and nothing when opened on its own.
if (window.parent !== window) {
  const page = window.parent;
  const handle = createPlayerFrameController({
    page,
    tell: (message) => page.postMessage(message, PAGE_ORIGIN),
    loadTwitch: () => loadTwitchEmbedScript().then(() => window.Twitch),
    elementId: 'player',
    hostname: window.location.hostname,
  });
  window.addEventListener('message', handle);
  // The page speaks only to a frame that shows the key of the address it gave this frame.
  const launch = new URLSearchParams(window.location.search).get('launch') ?? '';
  page.postMessage({ type: 'hello', launch }, PAGE_ORIGIN);
}

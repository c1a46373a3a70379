import { TWITCH_PLAYER_BASE } from '../../shell/twitch/endpoints';

export const TWITCH_EMBED_SCRIPT_URL = `${TWITCH_PLAYER_BASE}/js/embed/v1.js`;

interface Waiter {
  resolve: () => void;
  reject: (reason: Error) => void;
}

// One loader for the whole page: every tile shares the one script element.
let loaded = false;
let loading = false;
let waiters: Waiter[] = [];

/**
 * Settles once Twitch's embed script has loaded, fetching it on first need. A failed load rejects every
 * caller waiting on it and removes its element, so the next call fetches the script again instead of
 * waiting forever on a load that will never come.
 */
export function loadTwitchEmbedScript(): Promise<void> {
  if (loaded) return Promise.resolve();
  const done = new Promise<void>((resolve, reject) => waiters.push({ resolve, reject }));
  if (loading) return done;
  loading = true;

  const script = document.createElement('script');
  script.src = TWITCH_EMBED_SCRIPT_URL;
  script.async = true;
  script.addEventListener('load', () => {
    loaded = true;
    settle((waiter) => waiter.resolve());
  });
  script.addEventListener('error', () => {
    loading = false;
    script.remove();
    console.error('Failed to load the Twitch player script:', TWITCH_EMBED_SCRIPT_URL);
    const failure = new Error('Twitch player script failed to load');
    settle((waiter) => waiter.reject(failure));
  });
  document.body.appendChild(script);
  return done;
}

function settle(each: (waiter: Waiter) => void) {
  const settling = waiters;
  waiters = [];
  settling.forEach(each);
}

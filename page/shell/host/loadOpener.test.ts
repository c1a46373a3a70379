import { expect, it, vi } from 'vitest';
import { openInBrowser } from './loadOpener';

// The on-demand chunk cannot be fetched (e.g. the page was updated under the running web view).
vi.mock('./openExternalUrl', () => {
  throw new Error('Failed to fetch dynamically imported module');
});

it('a failure to load the opener module reaches the caller as a failed call', async () => {
  await expect(openInBrowser('https://www.twitch.tv/activate')).rejects.toThrow();
});

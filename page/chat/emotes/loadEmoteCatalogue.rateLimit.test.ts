import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { json, installFetch } from '../../test/fakeFetch';
import { loadEmoteCatalogue } from './loadEmoteCatalogue';

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

describe('a rate-limited paged load', () => {
  it('resumes from the page it was refused at, and is unfinished when the refusal stays', async () => {
    let refusals = 1;
    const sent = installFetch((request) => {
      if (request.path !== '/helix/chat/emotes/user') return json({ data: [] });
      const after = request.url.searchParams.get('after');
      if (after === 'p2' && refusals > 0) {
        refusals -= 1;
        return json({ message: 'Too Many Requests' }, 429);
      }
      const page = after === 'p2' ? 2 : 1;
      return json({
        data: [{ id: `e${page}`, name: `Emote${page}`, emote_type: 'globals', images: { url_1x: 'u' } }],
        pagination: page === 1 ? { cursor: 'p2' } : {},
      });
    });
    vi.spyOn(console, 'log').mockImplementation(() => {});
    vi.spyOn(console, 'error').mockImplementation(() => {});

    const healed = loadEmoteCatalogue('tok', '1001');
    await vi.runAllTimersAsync();
    const result = await healed;
    expect(result.complete).toBe(true);
    expect(result.categories.flatMap((c) => c.emotes.map((e) => e.name))).toEqual(['Emote1', 'Emote2']);
    const userPages = sent.filter((r) => r.path === '/helix/chat/emotes/user').map((r) => r.url.searchParams.get('after'));
    expect(userPages).toEqual([null, 'p2', 'p2']);

    refusals = Infinity;
    const stuck = loadEmoteCatalogue('tok', '1001');
    await vi.runAllTimersAsync();
    expect((await stuck).complete).toBe(false);
  });
});

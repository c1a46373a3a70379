import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { captureConsole } from '../../test/consoleLog';
import { SESSION_USER, sessionValue } from '../../test/sessionValue';
import { json, installFetch } from '../../test/fakeFetch';
import type { SentRequest } from '../../test/fakeFetch';
import { AuthContext } from '../../shell/auth/AuthProvider';
import type { AuthContextValue } from '../../shell/auth/AuthProvider';
import { TWITCH_IMAGE_BASE } from '../../shell/twitch/endpoints';
import { cachedEmoteUserId, resetEmoteCache } from '../emoteCache';
import { EmotePicker } from './EmotePicker';
import { emoteFallbackUrl } from './emoteImages';
import { loadEmoteCatalogue } from './loadEmoteCatalogue';
import { AWAITED } from '../../test/waits';

const img = (id: string) => ({ url_1x: `https://img/${id}-1x` });
const emote = (id: string, extra: Record<string, unknown> = {}) => ({ id, name: `N${id}`, images: img(id), ...extra });

type Replies = Partial<Record<'global' | 'channel' | 'user', () => Response | Promise<Response>>>;

/** Twitch's three catalogue endpoints; each answers an empty list unless a test says otherwise. */
function catalogue(replies: Replies): SentRequest[] {
  return installFetch((request) => {
    const kind = { '/helix/chat/emotes/global': 'global', '/helix/chat/emotes': 'channel', '/helix/chat/emotes/user': 'user' }[
      request.path
    ] as keyof Replies | undefined;
    if (!kind) return json({ message: 'no route' }, 404);
    return replies[kind]?.() ?? json({ data: [] });
  });
}

const names = (categories: { name: string; emotes: { id: string }[] }[]) =>
  categories.map((c) => `${c.name}: ${c.emotes.map((e) => e.id).join(' ')}`);

beforeEach(() => resetEmoteCache());
afterEach(() => cleanup());

describe('emoteFallbackUrl', () => {
  it('builds the image host address with defaults, keeping each value one path segment', () => {
    expect(emoteFallbackUrl('25')).toBe(`${TWITCH_IMAGE_BASE}/emoticons/v2/25/static/dark/1.0`);
    expect(emoteFallbackUrl('e1', 'animated', 'light', '3.0')).toBe(`${TWITCH_IMAGE_BASE}/emoticons/v2/e1/animated/light/3.0`);
    expect(emoteFallbackUrl('a/../"b')).toBe(`${TWITCH_IMAGE_BASE}/emoticons/v2/a%2F..%2F%22b/static/dark/1.0`);
  });
});

describe('loadEmoteCatalogue', () => {
  it('sorts the three replies into categories in their fixed order, with image fallbacks', async () => {
    const log = captureConsole();
    const sent = catalogue({
      global: () => json({ data: [emote('g1'), { id: 'g2', name: 'NoImage' }, { id: 'g3', name: 'Empty', images: {} }] }),
      channel: () => json({ data: [emote('c1'), { id: 'c2', name: 'Bare' }, { name: 'NoId' }] }),
      user: () =>
        json({
          data: [
            // Deliberately out of catalogue order.
            emote('u-other', { emote_type: 'smilies' }),
            emote('u-twitch', { emote_type: 'twitch' }),
            emote('u-bits', { emote_type: 'bitstier' }),
            emote('u-hype', { emote_type: 'hypetrain' }),
            emote('u-follow', { emote_type: 'follower' }),
            emote('u-sub', { emote_type: 'subscriptions' }),
            emote('u-none'),
            emote('u-sub2', { emote_type: 'subscriptions' }),
            emote('u-proto', { emote_type: '__proto__' }),
            { id: 'u-anim', name: 'Anim', emote_type: 'follower', format: ['animated', 'static'] },
            { id: 'u-noformat', name: 'NoFormat', emote_type: 'follower', format: [] },
            { id: 'u-noname', emote_type: 'follower' },
            { name: 'NoIdHere', emote_type: 'follower' },
          ],
        }),
    });

    const categories = await loadEmoteCatalogue('tok', '1001');

    expect(names(categories)).toEqual([
      'Global: g1',
      'My Channel: c1 c2',
      'Subscriptions: u-sub u-sub2',
      'Follower: u-follow u-anim u-noformat',
      'Hype Train: u-hype',
      'Bits: u-bits',
      'Twitch: u-twitch',
      'Other: u-other u-none u-proto',
    ]);
    const byId = new Map(categories.flatMap((c) => c.emotes).map((e) => [e.id, e]));
    expect(byId.get('c1')).toEqual({ id: 'c1', name: 'Nc1', url: 'https://img/c1-1x' });
    expect(byId.get('c2')!.url).toBe(emoteFallbackUrl('c2'));
    expect(byId.get('u-anim')!.url).toBe(emoteFallbackUrl('u-anim', 'animated'));
    expect(byId.get('u-noformat')!.url).toBe(emoteFallbackUrl('u-noformat', 'static'));

    // One request after the other, each with the user's id.
    expect(sent.map((r) => r.path + r.url.search)).toEqual([
      '/helix/chat/emotes/global',
      '/helix/chat/emotes?broadcaster_id=1001',
      '/helix/chat/emotes/user?user_id=1001',
    ]);
    expect(log.text().split('\n')).toEqual([
      'useTwitchEmotes - fetching global emotes...',
      'useTwitchEmotes - global emotes response status: 200',
      'Global emotes response: 3 emotes',
      'useTwitchEmotes - fetching channel emotes for broadcaster_id: 1001',
      'useTwitchEmotes - channel emotes response status: 200',
      'Channel emotes response: 3 emotes',
      'useTwitchEmotes - fetching user emotes for user_id: 1001',
      'useTwitchEmotes - user emotes response status: 200',
      'User emotes response: 13 emotes',
      'Skipping emote with missing data: u-noname',
      'Skipping emote with missing data: NoIdHere',
      'Total emote categories: 8',
      'useTwitchEmotes - cached 8 categories for user 1001',
    ]);
    expect(log.text()).not.toContain('tok');
  });

  it('follows the cursor of the user list, keeps the pages before a refused one, and stops at a repeated cursor', async () => {
    const log = captureConsole();
    const pages: Record<string, () => Response> = {
      '': () => json({ data: [emote('p1', { emote_type: 'follower' })], pagination: { cursor: 'c2' } }),
      c2: () => json({ data: [emote('p2', { emote_type: 'follower' })], pagination: { cursor: 'c3' } }),
      c3: () => json({ data: [emote('p3', { emote_type: 'twitch' })], pagination: { cursor: 'c2' } }),
    };
    const sent = installFetch((request) =>
      request.path === '/helix/chat/emotes/user'
        ? pages[request.url.searchParams.get('after') ?? '']()
        : json({ data: [] }),
    );

    expect(names(await loadEmoteCatalogue('tok', '1001'))).toEqual(['Follower: p1 p2', 'Twitch: p3']);
    expect(sent.filter((r) => r.path === '/helix/chat/emotes/user').map((r) => r.url.search)).toEqual([
      '?user_id=1001',
      '?user_id=1001&after=c2',
      '?user_id=1001&after=c3',
    ]);

    resetEmoteCache();
    pages.c3 = () => new Response('busy', { status: 503 });
    expect(names(await loadEmoteCatalogue('tok', '1001'))).toEqual(['Follower: p1 p2']);
    expect(log.text()).toContain('Failed to fetch user emotes: 503 busy');
  });

  it('waits for each request before sending the next', async () => {
    captureConsole();
    let releaseGlobal!: () => void;
    const sent = catalogue({ global: () => new Promise((resolve) => (releaseGlobal = () => resolve(json({ data: [] })))) });
    const load = loadEmoteCatalogue('tok', '1001');
    await vi.waitFor(() => expect(sent).toHaveLength(1), AWAITED);
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(sent).toHaveLength(1);
    releaseGlobal();
    await load;
    expect(sent).toHaveLength(3);
  });

  const refused = (status: number, body = 'nope') => () => new Response(body, { status });
  const broken = () => () => Promise.reject(new TypeError('Failed to fetch'));

  it.each<[string, Replies, string[], [string, string][]]>([
    ['global refused', { global: refused(500, 'down'), channel: () => json({ data: [emote('c1')] }) }, ['My Channel: c1'],
      [['error', 'Failed to fetch global emotes: 500 down']]],
    ['own channel refused', { global: () => json({ data: [emote('g1')] }), channel: refused(400) }, ['Global: g1'],
      [['log', 'No channel emotes (not a broadcaster or no emotes): 400']]],
    ['user emotes refused', { global: () => json({ data: [emote('g1')] }), user: refused(401, 'Missing scope') }, ['Global: g1'],
      [['error', 'Failed to fetch user emotes: 401 Missing scope']]],
    ['own channel reply without data', { channel: () => json({}), user: () => json({ data: [emote('u1')] }) }, ['Other: u1'], []],
    ['a request that fails', { global: () => json({ data: [emote('g1')] }), channel: broken() }, [],
      [['error', 'Failed to fetch emotes: TypeError: Failed to fetch']]],
    ['a reply that is not JSON', { global: () => new Response('<html>', { status: 200 }) }, [],
      [['error', 'Failed to fetch emotes:']]],
    ['global reply without data', { global: () => json({ template: 'x' }), user: () => json({ data: [emote('u1')] }) }, [],
      [['error', 'Failed to fetch emotes: Error: The global emotes reply has no data']]],
    ['user reply without data', { global: () => json({ data: [emote('g1')] }), user: () => json({ data: null }) }, [],
      [['error', 'Failed to fetch emotes: Error: The user emotes reply has no data']]],
  ])('%s', async (_name, replies, expected, lines) => {
    const log = captureConsole();
    catalogue(replies);

    const categories = await loadEmoteCatalogue('tok', '1001');

    expect(names(categories)).toEqual(expected);
    expect(cachedEmoteUserId()).toBe(expected.length > 0 ? '1001' : null);
    const rendered = log.text().split('\n').map((text, i) => `${log.lines[i].level}: ${text}`);
    for (const [level, text] of lines) {
      expect(rendered.some((line) => line.startsWith(`${level}: ${text}`))).toBe(true);
    }
  });
});

describe('EmotePicker', () => {
  const USER = SESSION_USER;
  const session = sessionValue;
  const withSession = (value: AuthContextValue, children: ReactNode) => <AuthContext value={value}>{children}</AuthContext>;

  function openPicker(value = session(), onSelectEmote = vi.fn(), onClose = vi.fn()) {
    const view = render(withSession(value, <EmotePicker onSelectEmote={onSelectEmote} onClose={onClose} />));
    return { ...view, onSelectEmote, onClose, rerenderWith: (next: AuthContextValue) => view.rerender(withSession(next, <EmotePicker onSelectEmote={onSelectEmote} onClose={onClose} />)) };
  }

  const settled = () => screen.findByRole('dialog').then(() => vi.waitFor(() => expect(screen.queryByRole('status')).toBeNull(), AWAITED));

  it('shows a spinner while loading, then the categories; a click hands over the emote and the picker stays', async () => {
    captureConsole();
    let answer!: () => void;
    catalogue({
      global: () => new Promise((resolve) => (answer = () => resolve(json({ data: [emote('g1'), emote('g2')] })))),
      user: () => json({ data: [emote('u1', { emote_type: 'follower' })] }),
    });
    const picker = openPicker();

    expect(screen.getByRole('status', { name: 'Loading emotes' })).toBeTruthy();
    await vi.waitFor(() => expect(answer).toBeDefined(), AWAITED);
    answer();
    await settled();

    const sections = screen.getAllByRole('region').map((section) => section.getAttribute('aria-label'));
    expect(sections).toEqual(['Global', 'Follower']);
    const global = within(screen.getByRole('region', { name: 'Global' }));
    const button = global.getByRole('button', { name: 'Ng2' });
    expect(button.getAttribute('title')).toBe('Ng2');
    const image = within(button).getByRole('img');
    expect(image.getAttribute('src')).toBe('https://img/g2-1x');
    expect(image.getAttribute('loading')).toBe('lazy');

    fireEvent.click(button);
    expect(picker.onSelectEmote).toHaveBeenCalledWith({ id: 'g2', name: 'Ng2', url: 'https://img/g2-1x' });
    expect(screen.getByRole('dialog', { name: 'Emotes' })).toBeTruthy();

    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(picker.onClose).toHaveBeenCalledTimes(1);
  });

  it('reuses a non-empty catalogue of the same user without asking Twitch again', async () => {
    const log = captureConsole();
    const sent = catalogue({ global: () => json({ data: [emote('g1')] }) });
    openPicker();
    await settled();
    cleanup();
    expect(sent).toHaveLength(3);

    openPicker();
    await settled();
    expect(sent).toHaveLength(3);
    expect(screen.getByRole('button', { name: 'Ng1' })).toBeTruthy();
    expect(log.text()).toContain('useTwitchEmotes - using cached categories: 1');
  });

  it('fetches again after an empty load, showing "No emotes available"', async () => {
    const log = captureConsole();
    const sent = catalogue({});
    openPicker();
    await settled();
    expect(screen.getByText('No emotes available')).toBeTruthy();
    expect(log.text()).toContain('useTwitchEmotes - no categories to cache');
    cleanup();

    openPicker();
    await settled();
    expect(sent).toHaveLength(6);
  });

  it('clears the cache and fetches again for another user, also while open', async () => {
    const log = captureConsole();
    const sent = catalogue({ global: () => json({ data: [emote('g1')] }) });
    const picker = openPicker();
    await settled();

    picker.rerenderWith(session({ user: { ...USER, id: '2002' } }));
    await vi.waitFor(() => expect(sent).toHaveLength(6), AWAITED);
    await settled();
    expect(log.text()).toContain('useTwitchEmotes - user changed, clearing cache');
    expect(sent.at(-1)!.url.searchParams.get('user_id')).toBe('2002');
  });

  it('asks nothing without credentials and logs each step of a load', async () => {
    const log = captureConsole();
    const sent = catalogue({});
    openPicker(session({ accessToken: null, user: null }));
    await settled();
    expect(sent).toEqual([]);
    expect(screen.getByText('No emotes available')).toBeTruthy();
    expect(log.text()).toContain('useTwitchEmotes - missing credentials, skipping fetch');
    cleanup();

    log.lines.length = 0;
    openPicker();
    await settled();
    const text = log.text();
    for (const line of [
      'useTwitchEmotes - accessToken: true user: 1001',
      'useTwitchEmotes effect - accessToken: true user: 1001',
      'useTwitchEmotes - starting fetch, Client-Id: present',
      'EmotePicker render - loading: true categories: 0',
      'EmotePicker render - loading: false categories: 0',
      'useTwitchEmotes - fetch complete',
    ]) {
      expect(text).toContain(line);
    }
  });

  it('lets a load finish into the cache after its picker closed', async () => {
    const log = captureConsole();
    let answer!: () => void;
    const sent = catalogue({ user: () => new Promise((resolve) => (answer = () => resolve(json({ data: [emote('u1')] })))) });
    openPicker();
    await vi.waitFor(() => expect(answer).toBeDefined(), AWAITED);
    cleanup();
    answer();
    await vi.waitFor(() => expect(log.text()).toContain('useTwitchEmotes - fetch complete'), AWAITED);

    openPicker();
    await settled();
    expect(screen.getByRole('button', { name: 'Nu1' })).toBeTruthy();
    expect(sent).toHaveLength(3);
  });
});

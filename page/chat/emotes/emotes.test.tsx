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
import { emoteCacheSnapshot, resetEmoteCache } from '../emoteCache';
import { EmoteCataloguePreload } from './EmoteCataloguePreload';
import { EmotePicker } from './EmotePicker';
import { emoteFallbackUrl } from './emoteImages';
import { loadChannelEmotes, loadEmoteCatalogue } from './loadEmoteCatalogue';
import { AWAITED } from '../../test/waits';

const img = (id: string) => ({ url_1x: `https://img/${id}-1x` });
const emote = (id: string, extra: Record<string, unknown> = {}) => ({ id, name: `N${id}`, images: img(id), ...extra });

type Replies = Partial<Record<'global' | 'channel' | 'user', (request: SentRequest) => Response | Promise<Response>>>;

/** Twitch's three catalogue endpoints; each answers an empty list unless a test says otherwise. */
function catalogue(replies: Replies): SentRequest[] {
  return installFetch((request) => {
    const kind = { '/helix/chat/emotes/global': 'global', '/helix/chat/emotes': 'channel', '/helix/chat/emotes/user': 'user' }[
      request.path
    ] as keyof Replies | undefined;
    if (!kind) return json({ message: 'no route' }, 404);
    return replies[kind]?.(request) ?? json({ data: [] });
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

    const { categories, complete } = await loadEmoteCatalogue('tok', '1001');

    expect(complete).toBe(true);
    expect(names(categories)).toEqual([
      'Global: g1',
      'My Channel: c1 c2',
      'Subscriptions: u-sub u-sub2',
      'Follower: u-follow u-anim u-noformat',
      'Hype Train: u-hype',
      'Bits: u-bits',
      'Twitch: u-other u-twitch',
      'Other: u-none u-proto',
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
    // Only the entries Twitch sent without what an emote needs are reported.
    expect(log.text().split('\n')).toEqual([
      'Skipping emote with missing data: u-noname',
      'Skipping emote with missing data: NoIdHere',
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

    expect(names((await loadEmoteCatalogue('tok', '1001')).categories)).toEqual(['Follower: p1 p2', 'Twitch: p3']);
    expect(sent.filter((r) => r.path === '/helix/chat/emotes/user').map((r) => r.url.search)).toEqual([
      '?user_id=1001',
      '?user_id=1001&after=c2',
      '?user_id=1001&after=c3',
    ]);

    pages.c3 = () => new Response('busy', { status: 503 });
    expect(names((await loadEmoteCatalogue('tok', '1001')).categories)).toEqual(['Follower: p1 p2']);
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

  // A refusal leaves its categories out of a complete catalogue; any other failure ends it with what came before.
  it.each<[string, Replies, string[], boolean, [string, string][]]>([
    ['global refused', { global: refused(500, 'down'), channel: () => json({ data: [emote('c1')] }) }, ['My Channel: c1'], true,
      [['error', 'Failed to fetch global emotes: 500 down']]],
    ['own channel refused', { global: () => json({ data: [emote('g1')] }), channel: refused(400) }, ['Global: g1'], true, []],
    ['user emotes refused', { global: () => json({ data: [emote('g1')] }), user: refused(401, 'Missing scope') }, ['Global: g1'], true,
      [['error', 'Failed to fetch user emotes: 401 Missing scope']]],
    ['own channel reply without data', { channel: () => json({}), user: () => json({ data: [emote('u1')] }) }, ['Other: u1'], true, []],
    ['a request that fails', { global: () => json({ data: [emote('g1')] }), channel: broken() }, ['Global: g1'], false,
      [['error', 'Failed to fetch emotes: TypeError: Failed to fetch']]],
    ['a reply that is not JSON', { global: () => new Response('<html>', { status: 200 }) }, [], false,
      [['error', 'Failed to fetch emotes:']]],
    ['global reply without data', { global: () => json({ template: 'x' }), user: () => json({ data: [emote('u1')] }) }, [], false,
      [['error', 'Failed to fetch emotes: Error: The global emotes reply has no data']]],
    ['user reply without data', { global: () => json({ data: [emote('g1')] }), user: () => json({ data: null }) }, ['Global: g1'], false,
      [['error', 'Failed to fetch emotes: Error: The user emotes reply has no data']]],
  ])('%s', async (_name, replies, expected, expectComplete, lines) => {
    const log = captureConsole();
    catalogue(replies);

    const { categories, complete } = await loadEmoteCatalogue('tok', '1001');

    expect(names(categories)).toEqual(expected);
    expect(complete).toBe(expectComplete);
    const rendered = log.lines.map((line) => `${line.level}: ${line.args.join(' ')}`);
    // A load that met no failure says nothing; one that did reports it.
    expect(rendered).toHaveLength(lines.length);
    for (const [level, text] of lines) {
      expect(rendered.some((line) => line.startsWith(`${level}: ${text}`))).toBe(true);
    }
  });

  it('sorts every documented emote type into its category, each emote once, images from the reply template', async () => {
    captureConsole();
    const types: [string, string][] = [
      ['globals', 'Twitch'], ['smilies', 'Twitch'], ['prime', 'Twitch'], ['turbo', 'Twitch'], ['twofactor', 'Twitch'],
      ['limitedtime', 'Twitch'], ['owl2019', 'Twitch'], ['twitch', 'Twitch'], ['bitstier', 'Bits'], ['hypetrain', 'Hype Train'],
      ['subscriptions', 'Subscriptions'], ['follower', 'Follower'], ['none', 'Other'], ['channelpoints', 'Other'],
      ['rewards', 'Other'], ['toString', 'Other'],
    ];
    const template = `${TWITCH_IMAGE_BASE}/emoticons/v2/{{id}}/{{format}}/{{theme_mode}}/{{scale}}`;
    const entry = (type: string, extra = {}) => ({ id: `t-${type}`, name: type, emote_type: type, format: ['static'], ...extra });
    catalogue({
      global: () => json({ data: [emote('g1')] }),
      user: () =>
        json({
          template,
          data: [
            ...types.map(([type]) => entry(type)),
            // Repeats, within the list and of a global emote, count once; ids that would leave their path segment go.
            entry('globals'),
            { ...emote('g1'), emote_type: 'globals' },
            { id: 'moving', name: 'Moving', emote_type: 'follower', format: ['static', 'animated'] },
            { id: '..', name: 'Dots', emote_type: 'follower' },
          ],
        }),
    });

    const { categories } = await loadEmoteCatalogue('tok', '1001');

    const byCategory = new Map(categories.map((c) => [c.name, c.emotes.map((e) => e.name)]));
    for (const [type, category] of types) expect(byCategory.get(category)).toContain(type);
    expect(categories.map((c) => c.name)).toEqual(['Global', 'Subscriptions', 'Follower', 'Hype Train', 'Bits', 'Twitch', 'Other']);
    const all = categories.flatMap((c) => c.emotes);
    expect(all.map((e) => e.id)).toEqual([...new Set(all.map((e) => e.id))]);
    expect(all.some((e) => e.id === '..')).toBe(false);
    const urlOf = (id: string) => all.find((e) => e.id === id)!.url;
    expect(urlOf('t-follower')).toBe(`${TWITCH_IMAGE_BASE}/emoticons/v2/t-follower/static/dark/1.0`);
    expect(urlOf('moving')).toBe(`${TWITCH_IMAGE_BASE}/emoticons/v2/moving/animated/dark/1.0`);
  });

  it('builds no image address from a template that points elsewhere', async () => {
    captureConsole();
    catalogue({ user: () => json({ template: 'https://evil.example/{{id}}/{{format}}/{{theme_mode}}/{{scale}}', data: [{ id: 'u1', name: 'U1' }] }) });
    const { categories } = await loadEmoteCatalogue('tok', '1001');
    expect(categories[0].emotes[0].url).toBe(emoteFallbackUrl('u1'));
  });

  it('asks for the user\'s list with the channel named, for its follower emotes', async () => {
    captureConsole();
    const sent = catalogue({ user: () => json({ data: [{ id: 'f1', name: 'F1', emote_type: 'follower' }] }) });
    const { categories } = await loadChannelEmotes('tok', '1001', '2001');
    expect(names(categories)).toEqual(['Follower: f1']);
    expect(sent.map((r) => r.path + r.url.search)).toEqual(['/helix/chat/emotes/user?user_id=1001&broadcaster_id=2001']);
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

  // Every load of the cache is over and the picker shows what came of it.
  const settled = () =>
    screen.findByRole('dialog').then(() =>
      vi.waitFor(() => {
        const { base, channels } = emoteCacheSnapshot();
        expect([base, ...channels.values()].some((entry) => entry?.status === 'loading')).toBe(false);
        expect(screen.queryByRole('status')).toBeNull();
      }, AWAITED),
    );
  const shownCategories = () => screen.queryAllByRole('region').map((section) => section.getAttribute('aria-label'));
  const shownEmotes = () => screen.queryAllByRole('img').map((image) => image.getAttribute('alt'));

  it('fills over 30 pages of the user list category by category, each emote once', async () => {
    captureConsole();
    const TYPES = ['subscriptions', 'follower', 'bitstier', 'globals', 'channelpoints', 'hypetrain'];
    const CATEGORY = { subscriptions: 'Subscriptions', follower: 'Follower', bitstier: 'Bits', globals: 'Twitch', channelpoints: 'Other', hypetrain: 'Hype Train' } as Record<string, string>;
    // Page p holds four new emotes of one type each and, like Twitch, repeats one of an earlier page.
    const pageOf = (p: number) => [
      ...(p > 0 ? [{ id: `u${p - 1}-0`, name: `E${p - 1}-0`, emote_type: TYPES[(p - 1) % TYPES.length] }] : []),
      ...[0, 1, 2, 3].map((i) => ({ id: `u${p}-${i}`, name: `E${p}-${i}`, emote_type: TYPES[p % TYPES.length], format: ['static'] })),
    ];
    let releaseLast!: () => void;
    const sent = catalogue({
      global: () => json({ data: [emote('g1')] }),
      user: () => {
        const page = Number(sent.at(-1)!.url.searchParams.get('after') ?? '0');
        const reply = json({ data: pageOf(page), pagination: page < 29 ? { cursor: String(page + 1) } : {} });
        return page < 29 ? reply : new Promise((resolve) => (releaseLast = () => resolve(reply)));
      },
    });
    openPicker();

    await vi.waitFor(() => expect(releaseLast).toBeDefined(), AWAITED);
    // The last page is still on its way: what came before is on show, with no spinner.
    await vi.waitFor(() => expect(shownEmotes()).toContain('E28-3'), AWAITED);
    expect(screen.queryByRole('status')).toBeNull();
    expect(shownCategories()).toEqual(['Global', 'Subscriptions', 'Follower', 'Hype Train', 'Bits', 'Twitch', 'Other']);
    expect(shownEmotes()).not.toContain('E29-0');
    releaseLast();
    await settled();

    expect(sent.filter((r) => r.path === '/helix/chat/emotes/user')).toHaveLength(30);
    const emotes = shownEmotes();
    expect(emotes).toHaveLength(1 + 30 * 4);
    expect(new Set(emotes).size).toBe(emotes.length);
    for (let p = 0; p < 30; p += 1) {
      const section = within(screen.getByRole('region', { name: CATEGORY[TYPES[p % TYPES.length]] }));
      for (let i = 0; i < 4; i += 1) expect(section.getByRole('button', { name: `E${p}-${i}` })).toBeTruthy();
    }
  });

  it('has the catalogue loading from sign-in on, so that a picker opened later asks nothing', async () => {
    captureConsole();
    const sent = catalogue({ user: () => json({ data: [emote('u1', { emote_type: 'follower' })] }) });
    render(withSession(session(), <EmoteCataloguePreload />));
    await vi.waitFor(() => expect(emoteCacheSnapshot().base?.status).toBe('done'), AWAITED);
    expect(sent).toHaveLength(3);
    cleanup();

    openPicker();
    expect(screen.queryByRole('status')).toBeNull();
    expect(shownEmotes()).toEqual(['Nu1']);
    await settled();
    expect(sent).toHaveLength(3);
  });

  it("adds the panel's channel's follower emotes, asked for with the channel named, each emote once", async () => {
    captureConsole();
    const sent = catalogue({
      user: (request: SentRequest) =>
        json({
          data: request.url.searchParams.has('broadcaster_id')
            ? [emote('u1', { emote_type: 'follower' }), emote('f1', { emote_type: 'follower' })]
            : [emote('u1', { emote_type: 'follower' })],
        }),
    });
    render(withSession(session(), <EmotePicker broadcasterId="2001" onSelectEmote={vi.fn()} onClose={vi.fn()} />));
    await settled();

    expect(within(screen.getByRole('region', { name: 'Follower' })).getAllByRole('img').map((i) => i.getAttribute('alt'))).toEqual(['Nu1', 'Nf1']);
    const userRequests = sent.filter((r) => r.path === '/helix/chat/emotes/user').map((r) => r.url.search);
    expect(userRequests.sort()).toEqual(['?user_id=1001', '?user_id=1001&broadcaster_id=2001']);
  });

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
    captureConsole();
    const sent = catalogue({ global: () => json({ data: [emote('g1')] }) });
    openPicker();
    await settled();
    cleanup();
    expect(sent).toHaveLength(3);

    openPicker();
    await settled();
    expect(sent).toHaveLength(3);
    expect(screen.getByRole('button', { name: 'Ng1' })).toBeTruthy();
  });

  it('fetches again after an empty load, showing "No emotes available"', async () => {
    captureConsole();
    const sent = catalogue({});
    openPicker();
    await settled();
    expect(screen.getByText('No emotes available')).toBeTruthy();
    expect(sent).toHaveLength(3);
    cleanup();

    openPicker();
    await settled();
    expect(sent).toHaveLength(6);
  });

  it('clears the cache and fetches again for another user, also while open', async () => {
    captureConsole();
    const sent = catalogue({ global: () => json({ data: [emote('g1')] }) });
    const picker = openPicker();
    await settled();

    picker.rerenderWith(session({ user: { ...USER, id: '2002' } }));
    await vi.waitFor(() => expect(sent).toHaveLength(6), AWAITED);
    await settled();
    expect(sent.at(-1)!.url.searchParams.get('user_id')).toBe('2002');
    expect(emoteCacheSnapshot().userId).toBe('2002');
  });

  it('asks nothing without credentials; with them, shows the loading state until the catalogue comes', async () => {
    captureConsole();
    let answer!: () => void;
    const sent = catalogue({ user: () => new Promise((resolve) => (answer = () => resolve(json({ data: [emote('u1')] })))) });
    openPicker(session({ accessToken: null, user: null }));
    await settled();
    expect(sent).toEqual([]);
    expect(screen.getByText('No emotes available')).toBeTruthy();
    cleanup();

    openPicker();
    expect(screen.getByRole('status', { name: 'Loading emotes' })).toBeTruthy();
    await vi.waitFor(() => expect(answer).toBeDefined(), AWAITED);
    answer();
    await vi.waitFor(() => expect(screen.getByRole('button', { name: 'Nu1' })).toBeTruthy(), AWAITED);
    expect(screen.queryByRole('status', { name: 'Loading emotes' })).toBeNull();
    expect(sent.map((r) => r.url.searchParams.get('user_id') ?? r.url.searchParams.get('broadcaster_id'))).toEqual([null, '1001', '1001']);
  });

  it('lets a load finish into the cache after its picker closed', async () => {
    captureConsole();
    let answer!: () => void;
    const sent = catalogue({ user: () => new Promise((resolve) => (answer = () => resolve(json({ data: [emote('u1')] })))) });
    openPicker();
    await vi.waitFor(() => expect(answer).toBeDefined(), AWAITED);
    cleanup();
    answer();
    await vi.waitFor(() => expect(emoteCacheSnapshot().base?.status).toBe('done'), AWAITED);

    openPicker();
    await settled();
    expect(screen.getByRole('button', { name: 'Nu1' })).toBeTruthy();
    expect(sent).toHaveLength(3);
  });
});

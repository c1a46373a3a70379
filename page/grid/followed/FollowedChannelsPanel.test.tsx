import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { captureConsole } from '../../test/consoleLog';
import type { SentRequest } from '../../test/fakeFetch';
import { sessionValue } from '../../test/sessionValue';
import { installFetch, json } from '../../test/fakeFetch';
import type { AuthContextValue } from '../../shell/auth/AuthProvider';
import { AuthContext } from '../../shell/auth/AuthProvider';
import { StreamProvider } from '../state/StreamProvider';
import { useStreams } from '../state/useStreams';
import { FollowedChannelsPanel } from './FollowedChannelsPanel';
import { DEFAULT_AVATAR_URL } from './liveFollowed';

interface Live {
  user_id: string;
  user_login: string;
  user_name: string;
  game_name: string;
  title: string;
  viewer_count: number;
}

function live(n: number, viewers: number, game = 'Celeste'): Live {
  return { user_id: `c${n}`, user_login: `chan${n}`, user_name: `Chan${n}`, game_name: game, title: `t${n}`, viewer_count: viewers };
}

/** A Helix of followed streams (cursor = offset) and users; `hold` and `fail` shape single replies. */
function helix(streams: () => Live[], images: (id: string) => string | undefined = (id) => `http://img/${id}.png`) {
  const route = {
    /** Replies of the followed-streams request number n (from 0) fail with this status. */
    failFollowed: new Map<number, number>(),
    failUsers: false,
    /** Followed-streams replies wait for this promise. */
    gate: null as Promise<void> | null,
  };
  let followedCalls = 0;
  const sent = installFetch(async (request: SentRequest) => {
    if (request.path === '/helix/streams/followed') {
      const call = followedCalls++;
      const list = streams();
      if (route.gate) await route.gate;
      const status = route.failFollowed.get(call);
      if (status) return json({ message: 'down' }, status);
      const offset = Number(request.url.searchParams.get('after') ?? 0);
      const first = Number(request.url.searchParams.get('first'));
      const next = offset + first;
      return json({ data: list.slice(offset, next), pagination: next < list.length ? { cursor: String(next) } : {} });
    }
    if (request.path === '/helix/users') {
      if (route.failUsers) return json({ message: 'nope' }, 503);
      const ids = request.url.searchParams.getAll('id');
      return json({ data: ids.flatMap((id) => (images(id) === undefined ? [] : [{ id, profile_image_url: images(id) }])) });
    }
    return json({ message: 'no route' }, 404);
  });
  return { sent, route };
}

function auth(accessToken: string | null, userId = '1001'): AuthContextValue {
  return sessionValue({
    isAuthenticated: accessToken !== null,
    accessToken,
    user: accessToken ? { id: userId, display_name: 'Viewer', profile_image_url: '' } : null,
  });
}

let grid: ReturnType<typeof useStreams>;
function GridProbe() {
  grid = useStreams();
  return null;
}

function Harness({ value, isOpen, onClose = () => {} }: { value: AuthContextValue; isOpen: boolean; onClose?: () => void }) {
  return (
    <AuthContext value={value}>
      <StreamProvider>
        <GridProbe />
        <FollowedChannelsPanel isOpen={isOpen} onClose={onClose} />
      </StreamProvider>
    </AuthContext>
  );
}

const flush = () => act(() => vi.advanceTimersByTimeAsync(0));
const rows = () => screen.queryAllByRole('listitem').map((item) => within(item).getByRole('button'));
const rowNames = () => rows().map((row) => row.querySelector('.followed-row__name')!.textContent);
const footer = () => document.querySelector('.followed-panel__footer')!.textContent;
const followedRequests = (sent: SentRequest[]) => sent.filter((r) => r.path === '/helix/streams/followed');
const usersRequests = (sent: SentRequest[]) => sent.filter((r) => r.path === '/helix/users');

beforeEach(() => {
  vi.useFakeTimers();
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('loading the list', () => {
  it('follows the cursor over 250 follows, one users request per page, and sorts by viewers keeping ties in order', async () => {
    // Viewers cycle 0..9, so every count is shared by 25 channels spread over all three pages.
    const follows = Array.from({ length: 250 }, (_, n) => live(n, n % 10));
    const { sent } = helix(() => follows);
    render(<Harness value={auth('tok')} isOpen />);
    expect(screen.getByRole('status')).toBeTruthy();
    await flush();

    expect(followedRequests(sent).map((r) => r.url.search)).toEqual([
      '?user_id=1001&first=100',
      '?user_id=1001&first=100&after=100',
      '?user_id=1001&first=100&after=200',
    ]);
    expect(usersRequests(sent).map((r) => r.url.searchParams.getAll('id'))).toEqual([
      follows.slice(0, 100).map((f) => f.user_id),
      follows.slice(100, 200).map((f) => f.user_id),
      follows.slice(200).map((f) => f.user_id),
    ]);
    // Pages strictly one after the other, each page's pictures before the next page.
    expect(sent.map((r) => r.path)).toEqual(Array(3).fill(['/helix/streams/followed', '/helix/users']).flat());
    const expected = [...follows].sort((a, b) => b.viewer_count - a.viewer_count || a.user_id.localeCompare(b.user_id, 'en', { numeric: true }));
    expect(rowNames()).toEqual(expected.map((f) => f.user_name));
    expect(footer()).toBe('250 channels live');
    expect(screen.queryByRole('status')).toBeNull();
  });

  it('gives the default avatar to a channel without a picture, and to a whole page whose users request fails', async () => {
    const follows = [live(1, 30), live(2, 20), live(3, 10)];
    const { route } = helix(() => follows, (id) => ({ c1: 'http://img/c1.png', c2: '' })[id]);
    const { rerender } = render(<Harness value={auth('tok')} isOpen />);
    await flush();
    const avatars = () => screen.getAllByRole('img').map((img) => [img.getAttribute('alt'), img.getAttribute('src')]);
    expect(avatars()).toEqual([
      ['Chan1', 'http://img/c1.png'],
      ['Chan2', DEFAULT_AVATAR_URL],
      ['Chan3', DEFAULT_AVATAR_URL],
    ]);
    expect(DEFAULT_AVATAR_URL).toMatch(/\/user-default-pictures-uv\/ebe4cd89-b4f4-4cd9-adac-2f30151b4209-profile_image-70x70\.png$/);

    route.failUsers = true;
    const errors = captureConsole();
    rerender(<Harness value={auth('tok2')} isOpen />);
    await flush();
    expect(avatars().map(([, src]) => src)).toEqual(Array(3).fill(DEFAULT_AVATAR_URL));
    expect(errors.lines).toEqual([]);
  });

  it('shows the empty text for a user with no live follows, and sends no users request', async () => {
    const { sent } = helix(() => []);
    render(<Harness value={auth('tok')} isOpen />);
    await flush();
    expect(screen.getByText('No followed channels are live')).toBeTruthy();
    expect(footer()).toBe('0 channels live');
    expect(usersRequests(sent)).toEqual([]);
  });

  it('loads nothing while closed or signed out, and loads afresh at each opening', async () => {
    const { sent } = helix(() => [live(1, 5)]);
    const { rerender } = render(<Harness value={auth('tok')} isOpen={false} />);
    await flush();
    expect(sent).toEqual([]);
    expect(document.querySelector('.followed-panel')).toBeNull();

    rerender(<Harness value={auth(null)} isOpen />);
    await flush();
    expect(sent).toEqual([]);

    rerender(<Harness value={auth('tok')} isOpen />);
    await flush();
    rerender(<Harness value={auth('tok')} isOpen={false} />);
    rerender(<Harness value={auth('tok')} isOpen />);
    await flush();
    expect(followedRequests(sent)).toHaveLength(2);
    expect(footer()).toBe('1 channel live');
  });
});

describe('failures', () => {
  it('a failure on page 2 shows the error and Retry, and the footer keeps counting the last good list', async () => {
    let follows = [live(1, 9), live(2, 8)];
    const { route } = helix(() => follows);
    const { rerender } = render(<Harness value={auth('tok')} isOpen />);
    await flush();
    expect(footer()).toBe('2 channels live');

    follows = Array.from({ length: 150 }, (_, n) => live(n, n));
    route.failFollowed.set(2, 500); // the reopened load's second page
    const console = captureConsole();
    rerender(<Harness value={auth('tok')} isOpen={false} />);
    rerender(<Harness value={auth('tok')} isOpen />);
    await flush();

    expect(screen.getByText('Failed to load followed channels')).toBeTruthy();
    expect(rows()).toEqual([]);
    expect(footer()).toBe('2 channels live');
    expect(console.heads()).toEqual(['error: Error fetching followed channels:']);
    expect((console.lines[0].args[1] as Error).message).toBe('Failed to fetch live followed streams');

    fireEvent.click(screen.getByRole('button', { name: 'Retry' }));
    expect(screen.getByRole('status')).toBeTruthy();
    await flush();
    expect(rows()).toHaveLength(150);
    expect(footer()).toBe('150 channels live');
  });

  it('an unreadable body fails the load with its own error', async () => {
    installFetch(() => new Response('<html>', { status: 200 }));
    const console = captureConsole();
    render(<Harness value={auth('tok')} isOpen />);
    await flush();
    expect(screen.getByText('Failed to load followed channels')).toBeTruthy();
    expect(console.heads()).toEqual(['error: Error fetching followed channels:']);
    expect(console.lines[0].args[1]).toBeInstanceOf(SyntaxError);
  });
});

describe('overlapping loads', () => {
  it('only the load started last sets the list and stops the spinner', async () => {
    let list = [live(1, 1)];
    let releaseFirst!: () => void;
    let releaseSecond!: () => void;
    const { route } = helix(() => list);
    route.gate = new Promise((resolve) => (releaseFirst = resolve));
    const { rerender } = render(<Harness value={auth('old')} isOpen />);
    await flush();

    // The token is renewed while the first load waits; the second load waits on a gate of its own.
    route.gate = new Promise((resolve) => (releaseSecond = resolve));
    list = [live(2, 2), live(3, 3)];
    rerender(<Harness value={auth('new')} isOpen />);
    await flush();

    releaseFirst();
    await flush();
    expect(screen.getByRole('status')).toBeTruthy();
    expect(rows()).toEqual([]);

    releaseSecond();
    await flush();
    expect(rowNames()).toEqual(['Chan3', 'Chan2']);
    expect(screen.queryByRole('status')).toBeNull();
  });
});

describe('rows', () => {
  it('adds a channel with its fields, disables its row until it leaves the grid, and says Just Chatting', async () => {
    helix(() => [live(1, 1500, ''), live(2, 999_950)]);
    render(<Harness value={auth('tok')} isOpen />);
    await flush();
    const [busy, chatting] = rows();
    expect(within(chatting).getByText('Just Chatting')).toBeTruthy();
    expect(within(chatting).getByText('1.5K')).toBeTruthy();
    expect(within(busy).getByText('1000.0K')).toBeTruthy();

    fireEvent.click(chatting);
    expect(grid.streams.map((entry) => entry.channel)).toEqual([
      { id: 'c1', broadcaster_login: 'chan1', display_name: 'Chan1', thumbnail_url: 'http://img/c1.png', game_name: '', title: 't1', is_live: true },
    ]);
    expect((rows()[1] as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(rows()[1]);
    expect(grid.streams).toHaveLength(1);
    expect(document.querySelector('.followed-panel')).not.toBeNull();

    act(() => grid.removeStream(grid.streams[0].id));
    expect((rows()[1] as HTMLButtonElement).disabled).toBe(false);
  });

  it('disables every row at nine streams and says so in the footer', async () => {
    helix(() => Array.from({ length: 10 }, (_, n) => live(n, 100 - n)));
    render(<Harness value={auth('tok')} isOpen />);
    await flush();
    for (const row of rows().slice(0, 9)) fireEvent.click(row);

    expect(grid.streams).toHaveLength(9);
    expect(rows().map((row) => (row as HTMLButtonElement).disabled)).toEqual(Array(10).fill(true));
    expect(footer()).toBe('Max 9 streams reached');
  });

  it('the close button calls onClose', async () => {
    helix(() => []);
    const onClose = vi.fn();
    render(<Harness value={auth('tok')} isOpen onClose={onClose} />);
    await flush();
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(onClose).toHaveBeenCalledOnce();
  });
});

import { act, cleanup, fireEvent, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { SentRequest } from '../../test/fakeFetch';
import { installFetch, json } from '../../test/fakeFetch';
import { host, resetHost } from '../../test/fakeHost';
import { channel, renderSignedIn } from '../../test/signedIn';
import { launchNoticeText } from './launchNotice';
import { LaunchNotice } from './LaunchNotice';
import { LAUNCH_CHANNELS_EVENT, LAUNCH_NOTICE_MS } from './useLaunchChannels';

vi.mock('../../shell/host/invokeCommand', async () => ({
  invokeCommand: (await import('../../test/fakeHost')).fakeInvokeCommand,
}));

interface User {
  id: string;
  login: string;
  display_name: string;
  live?: { game_name: string; title: string };
}

const USERS: User[] = [
  { id: '2001', login: 'aurora_gg', display_name: 'Aurora_GG', live: { game_name: 'Celeste', title: 'any%' } },
  { id: '2002', login: 'borealis_tv', display_name: 'Borealis_TV', live: { game_name: 'Tetris', title: 'PBs' } },
  { id: '2003', login: 'sleepy', display_name: 'Sleepy' },
];

/** Helix users and streams over USERS; `down` makes every request fail. */
function twitch() {
  const state = { down: false };
  const sent = installFetch((request: SentRequest) => {
    if (state.down) return json({ message: 'unavailable' }, 503);
    if (request.path === '/helix/users') {
      const asked = request.url.searchParams.getAll('login');
      return json({ data: USERS.filter((u) => asked.includes(u.login)).map(({ live: _, ...user }) => ({ ...user, profile_image_url: `http://img/${user.login}.png` })) });
    }
    if (request.path === '/helix/streams') {
      const ids = request.url.searchParams.getAll('user_id');
      const live = USERS.filter((u) => u.live && ids.includes(u.id));
      return json({ data: live.map((u) => ({ user_id: u.id, user_login: u.login, user_name: u.display_name, ...u.live })) });
    }
    return json({ message: 'no route' }, 404);
  });
  return { sent, state };
}

const flush = () => act(() => vi.advanceTimersByTimeAsync(0));
const tileLogins = (grid: ReturnType<typeof renderSignedIn>) => grid.streams().streams.map((s) => s.channel.broadcaster_login);
const signal = () => act(() => void window.dispatchEvent(new Event(LAUNCH_CHANNELS_EVENT)));

beforeEach(() => {
  resetHost();
  vi.useFakeTimers();
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('launchNoticeText', () => {
  it.each([
    [{}, null],
    [{ unknown: ['nobody'] }, 'Not added: nobody (no such channel)'],
    [
      { unknown: ['a', 'b'], offline: ['Sleepy'], noRoom: ['Late'], failed: ['x'], rejected: ['--flag'] },
      "Not added: a, b (no such channel); Sleepy (offline); Late (no room in the grid); x (couldn't reach Twitch); --flag (not a channel name)",
    ],
  ])('%j → %s', (parts, text) => {
    expect(launchNoticeText({ unknown: [], offline: [], noRoom: [], rejected: [], failed: [], ...parts })).toBe(text);
  });
});

describe('channels named at launch', () => {
  it('adds the live ones in the order named and tells which names are unknown, offline or no channel', async () => {
    const { sent } = twitch();
    host.launchChannels = { logins: ['borealis_tv', 'nobody', 'aurora_gg', 'sleepy'], rejected: ['twitch.tv/x'] };
    const grid = renderSignedIn(<LaunchNotice />);
    await flush();

    expect(tileLogins(grid)).toEqual(['borealis_tv', 'aurora_gg']);
    expect(grid.streams().streams[0].channel).toEqual({
      id: '2002',
      broadcaster_login: 'borealis_tv',
      display_name: 'Borealis_TV',
      thumbnail_url: 'http://img/borealis_tv.png',
      is_live: true,
      game_name: 'Tetris',
      title: 'PBs',
    });
    expect(screen.getByRole('status').textContent).toContain(
      'Not added: nobody (no such channel); Sleepy (offline); twitch.tv/x (not a channel name)',
    );
    // One request for the users, one for the streams of those found.
    expect(sent.map((r) => `${r.path}?${r.url.searchParams}`)).toEqual([
      '/helix/users?login=borealis_tv&login=nobody&login=aurora_gg&login=sleepy',
      '/helix/streams?user_id=2002&user_id=2001&user_id=2003&first=100',
    ]);
    expect(host.launchChannels).toEqual({ logins: [], rejected: [] });
  });

  it('says nothing when everything was added, and takes again at each signal of the host', async () => {
    const { sent } = twitch();
    const grid = renderSignedIn(<LaunchNotice />);
    await flush();
    expect(host.calls.filter((c) => c.command === 'take_launch_channels')).toHaveLength(1);
    expect(sent).toEqual([]);

    host.launchChannels = { logins: ['aurora_gg'], rejected: [] };
    signal();
    await flush();
    expect(tileLogins(grid)).toEqual(['aurora_gg']);
    expect(screen.queryByRole('status')).toBeNull();

    // A channel already in the grid is neither added twice nor reported.
    host.launchChannels = { logins: ['aurora_gg', 'borealis_tv'], rejected: [] };
    signal();
    await flush();
    expect(tileLogins(grid)).toEqual(['aurora_gg', 'borealis_tv']);
    expect(screen.queryByRole('status')).toBeNull();
  });

  it('a signal while a take is on its way asks once more when it ends, missing nothing', async () => {
    twitch();
    const grid = renderSignedIn(<LaunchNotice />);
    host.launchChannels = { logins: ['borealis_tv'], rejected: [] };
    signal();
    signal();
    await flush();
    expect(tileLogins(grid)).toEqual(['borealis_tv']);
    const takes = host.calls.filter((c) => c.command === 'take_launch_channels').length;
    expect(takes).toBe(2);
  });

  it('names the live channels the full grid has no room for', async () => {
    twitch();
    const grid = renderSignedIn(<LaunchNotice />);
    await flush();
    act(() => {
      for (let i = 0; i < 8; i++) grid.streams().addStream(channel(`c${i}`));
    });
    host.launchChannels = { logins: ['aurora_gg', 'borealis_tv'], rejected: [] };
    signal();
    await flush();

    expect(tileLogins(grid)).toHaveLength(9);
    expect(tileLogins(grid).at(-1)).toBe('aurora_gg');
    expect(screen.getByRole('status').textContent).toContain('Not added: Borealis_TV (no room in the grid)');
  });

  it('names every channel when Twitch cannot be asked', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const { state } = twitch();
    state.down = true;
    host.launchChannels = { logins: ['aurora_gg', 'borealis_tv'], rejected: [] };
    const grid = renderSignedIn(<LaunchNotice />);
    await flush();

    expect(tileLogins(grid)).toEqual([]);
    expect(screen.getByRole('status').textContent).toContain("Not added: aurora_gg, borealis_tv (couldn't reach Twitch)");
  });

  it('the notice goes by itself after a while, or at once when dismissed', async () => {
    twitch();
    host.launchChannels = { logins: ['nobody'], rejected: [] };
    renderSignedIn(<LaunchNotice />);
    await flush();
    expect(screen.getByRole('status')).toBeTruthy();
    await act(() => vi.advanceTimersByTimeAsync(LAUNCH_NOTICE_MS - 1));
    expect(screen.getByRole('status')).toBeTruthy();
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(screen.queryByRole('status')).toBeNull();

    host.launchChannels = { logins: [], rejected: ['--x'] };
    signal();
    await flush();
    fireEvent.click(screen.getByRole('button', { name: 'Dismiss' }));
    expect(screen.queryByRole('status')).toBeNull();
  });

  it('a refused take leaves the grid alone and warns', async () => {
    twitch();
    host.failing.add('take_launch_channels');
    const grid = renderSignedIn(<LaunchNotice />);
    await flush();
    expect(tileLogins(grid)).toEqual([]);
    expect(console.warn).toHaveBeenCalledWith('Could not take the channels of the command line:', 'store locked');
  });
});

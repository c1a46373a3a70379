import { act, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AuthContext } from '../../shell/auth/AuthProvider';
import { captureConsole } from '../../test/consoleLog';
import { sessionValue } from '../../test/sessionValue';
import { channel } from '../../test/signedIn';
import type { StreamContextValue } from './StreamProvider';
import { StreamProvider } from './StreamProvider';
import { restoreGrid } from './savedGrid';
import { useStreams } from './useStreams';

const asUser = (id: string | null) =>
  sessionValue(id === null ? { isAuthenticated: false, accessToken: null, user: null } : { user: { id, display_name: id, profile_image_url: '' } });

/** The grid as a user sees it: names in screen order, the active one, the layout. */
function seen(grid: StreamContextValue) {
  const byPosition = [...grid.streams].sort((a, b) => grid.getStreamOrder(a.id) - grid.getStreamOrder(b.id));
  return {
    screen: byPosition.map((entry) => entry.channel.broadcaster_login),
    added: grid.streams.map((entry) => entry.channel.broadcaster_login),
    active: grid.streams.find((entry) => entry.id === grid.activeStreamId)?.channel.broadcaster_login ?? null,
    layout: grid.layout,
  };
}

/** A page whose session the test switches between users; `grid()` reads the grid's current value. */
function mountPage(userId: string | null) {
  let latest: StreamContextValue | null = null;
  function Probe() {
    latest = useStreams();
    return null;
  }
  const tree = (id: string | null) => (
    <AuthContext value={asUser(id)}>
      <StreamProvider>
        <Probe />
      </StreamProvider>
    </AuthContext>
  );
  const view = render(tree(userId));
  return {
    grid: () => latest!,
    signIn: (id: string | null) => view.rerender(tree(id)),
    close: () => view.unmount(),
  };
}

beforeEach(() => {
  vi.spyOn(HTMLMediaElement.prototype, 'play').mockResolvedValue(undefined);
});

afterEach(() => {
  vi.restoreAllMocks();
});

describe('the saved grid', () => {
  it('a new page for the same user brings back channels, screen order, active stream and layout', () => {
    const first = mountPage('u1');
    for (const name of ['amber', 'birch', 'cedar']) act(() => first.grid().addStream(channel(name)));
    const [amber, , cedar] = first.grid().streams;
    act(() => first.grid().swapStreams(amber.id, cedar.id));
    act(() => first.grid().setActiveStream(cedar.id));
    const before = seen(first.grid());
    expect(before).toEqual({ screen: ['cedar', 'birch', 'amber'], added: ['amber', 'birch', 'cedar'], active: 'cedar', layout: '2x2' });
    first.close();

    const next = mountPage('u1');
    expect(seen(next.grid())).toEqual(before);
    // Every change is saved at once: a removal after the restore is what the page after that finds.
    act(() => next.grid().removeStream(next.grid().streams[1].id));
    next.close();
    expect(seen(mountPage('u1').grid())).toEqual({ screen: ['cedar', 'amber'], added: ['amber', 'cedar'], active: 'cedar', layout: '1x2' });
  });

  it('a layout chosen larger than the streams need comes back as it was', () => {
    const first = mountPage('u1');
    act(() => first.grid().addStream(channel('amber')));
    act(() => first.grid().setLayout('3x3'));
    first.close();
    expect(seen(mountPage('u1').grid()).layout).toBe('3x3');
  });

  it('belongs to its user: another user starts from their own grid, the first one gets theirs back', () => {
    const page = mountPage(null);
    expect(page.grid().streams).toEqual([]);
    page.signIn('u1');
    act(() => page.grid().addStream(channel('amber')));
    act(() => page.grid().addStream(channel('birch')));

    // Signed out, then in again as the same user: the same grid, entries and all.
    const entries = page.grid().streams;
    page.signIn(null);
    page.signIn('u1');
    expect(page.grid().streams).toBe(entries);

    page.signIn(null);
    page.signIn('u2');
    expect(seen(page.grid())).toEqual({ screen: [], added: [], active: null, layout: '1' });
    act(() => page.grid().addStream(channel('cedar')));

    page.signIn('u1');
    expect(seen(page.grid()).screen).toEqual(['amber', 'birch']);
    page.signIn('u2');
    expect(seen(page.grid()).screen).toEqual(['cedar']);
  });

  it('nothing is read or written before a user is known', () => {
    window.localStorage.setItem('tessellon.grid.u1', 'left alone');
    const page = mountPage(null);
    act(() => page.grid().addStream(channel('amber')));
    expect({ ...window.localStorage }).toEqual({ 'tessellon.grid.u1': 'left alone' });
  });

  it('a storage that refuses to write leaves the grid working, with a warning', () => {
    const log = captureConsole();
    const page = mountPage('u1');
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    act(() => page.grid().addStream(channel('amber')));
    expect(seen(page.grid()).screen).toEqual(['amber']);
    expect(log.heads()).toEqual(['warn: Could not save the grid:']);
  });
});

describe('restoring what the storage holds', () => {
  const store = (record: unknown) =>
    window.localStorage.setItem('tessellon.grid.u1', typeof record === 'string' ? record : JSON.stringify(record));
  const restored = () => {
    const state = restoreGrid('u1');
    const byPosition = [...state.streams].sort((a, b) => state.streamOrder[a.id] - state.streamOrder[b.id]);
    return {
      screen: byPosition.map((entry) => entry.channel.broadcaster_login),
      active: state.streams.find((entry) => entry.id === state.activeStreamId)?.channel.broadcaster_login ?? null,
      layout: state.layout,
      activeFlags: state.streams.filter((entry) => entry.isActive).length,
    };
  };
  const record = (extra: object) => ({ version: 1, layout: '2x2', channels: ['a', 'b', 'c'].map((name) => channel(name)), positions: [2, 0, 1], active: 1, ...extra });
  const EMPTY = { screen: [], active: null, layout: '1', activeFlags: 0 };

  it.each([
    ['nothing saved', undefined, EMPTY],
    ['text that is not JSON', '{"version":1,', EMPTY],
    ['another version', record({ version: 2 }), EMPTY],
    ['a record as saved', record({}), { screen: ['b', 'c', 'a'], active: 'b', layout: '2x2', activeFlags: 1 }],
    ['channels that are not channels', record({ channels: [channel('a'), { id: 'x' }, 'junk', channel('c')], positions: [1, 5, 6, 0], active: 3 }), { screen: ['c', 'a'], active: 'c', layout: '2x2', activeFlags: 1 }],
    ['the same channel twice', record({ channels: [channel('a'), channel('a'), channel('b')], positions: [0, 1, 2], active: 0, layout: 'none' }), { screen: ['a', 'b'], active: 'a', layout: '1x2', activeFlags: 1 }],
    ['positions that are no permutation', record({ positions: [1, 1, 'x'] }), { screen: ['a', 'b', 'c'], active: 'b', layout: '2x2', activeFlags: 1 }],
    ['no positions at all', record({ positions: undefined }), { screen: ['a', 'b', 'c'], active: 'b', layout: '2x2', activeFlags: 1 }],
    ['an unknown layout or one too small', record({ layout: '1x2' }), { screen: ['b', 'c', 'a'], active: 'b', layout: '2x2', activeFlags: 1 }],
    ['a layout named after an object key', record({ layout: 'constructor' }), { screen: ['b', 'c', 'a'], active: 'b', layout: '2x2', activeFlags: 1 }],
    ['an active index out of range', record({ active: 7 }), { screen: ['b', 'c', 'a'], active: 'a', layout: '2x2', activeFlags: 1 }],
    ['no list of channels', record({ channels: 'a,b', layout: '1' }), EMPTY],
  ])('%s', (_case, saved, expected) => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    if (saved !== undefined) store(saved);
    expect(restored()).toEqual(expected);
  });

  it('more than nine channels: the first nine come back', () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const names = 'abcdefghijk'.split('');
    store({ version: 1, layout: '3x3', channels: names.map((name) => channel(name)), positions: names.map((_, i) => 10 - i), active: 0 });
    expect(restored().screen).toEqual('ihgfedcba'.split(''));
  });
});

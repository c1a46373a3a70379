import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ChatRaid, ChatRaidListener } from '../../chat/client/chatTypes';
import { followRaidsSwitch } from '../../shell/settings/storedSwitch';
import type { ChannelInfo } from '../state/streamTypes';
import { RaidOfferBar } from './RaidOfferBar';
import { RAID_OFFER_MS, useRaidFollow } from './useRaidFollow';

const raids = vi.hoisted(() => new Map<string, Set<(raid: unknown) => void>>());
vi.mock('../../chat/client/EventSubChatClient', () => ({
  EventSubChatClient: {
    getInstance: () => ({
      onRaid(broadcasterId: string, listener: ChatRaidListener) {
        const set = raids.get(broadcasterId) ?? new Set();
        raids.set(broadcasterId, set.add(listener as (raid: unknown) => void));
        return () => set.delete(listener as (raid: unknown) => void);
      },
    }),
  },
}));

const raid = (from: string, toLogin: string, toName = toLogin.toUpperCase()): ChatRaid => ({
  fromBroadcasterId: from,
  toBroadcasterId: `id-${toLogin}`,
  toLogin,
  toName,
  viewers: 10,
});
const send = (r: ChatRaid) => act(() => raids.get(r.fromBroadcasterId)?.forEach((listener) => listener(r)));

function Tile({ channelId, follow }: { channelId: string; follow: (channel: ChannelInfo) => void }) {
  const offer = useRaidFollow(channelId, follow);
  return offer ? <RaidOfferBar offer={offer} /> : null;
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  raids.clear();
  window.localStorage.clear();
});

describe('useRaidFollow', () => {
  it('offers "Raiding <name> — Follow" for 30 s; Follow hands over the raided channel', () => {
    const follow = vi.fn();
    render(<Tile channelId="2001" follow={follow} />);
    send(raid('2001', 'carol', 'Carol'));
    expect(screen.getByRole('status').textContent).toBe('Raiding Carol — Follow×');
    act(() => vi.advanceTimersByTime(RAID_OFFER_MS - 1));
    fireEvent.click(screen.getByRole('button', { name: 'Follow' }));
    expect(follow).toHaveBeenCalledWith(expect.objectContaining({ id: 'id-carol', broadcaster_login: 'carol', display_name: 'Carol' }));
    expect(screen.queryByRole('status')).toBeNull();
  });

  it('takes the offer away after 30 s, following nothing', () => {
    const follow = vi.fn();
    render(<Tile channelId="2001" follow={follow} />);
    send(raid('2001', 'carol'));
    act(() => vi.advanceTimersByTime(RAID_OFFER_MS));
    expect(screen.queryByRole('status')).toBeNull();
    expect(follow).not.toHaveBeenCalled();
  });

  it('follows at once with "Follow raids by themselves" on', () => {
    followRaidsSwitch.set(true);
    const follow = vi.fn();
    render(<Tile channelId="2001" follow={follow} />);
    send(raid('2001', 'carol'));
    expect(follow).toHaveBeenCalledTimes(1);
    expect(screen.queryByRole('status')).toBeNull();
  });

  it.each([
    ['a raid of a channel no tile shows', raid('2999', 'carol')],
    ['a raid to a name that is no login', raid('2001', 'not a login')],
    ['a raid to no channel id', { ...raid('2001', 'carol'), toBroadcasterId: '' }],
  ])('ignores %s', (_, r) => {
    followRaidsSwitch.set(true);
    const follow = vi.fn();
    render(<Tile channelId="2001" follow={follow} />);
    send(r);
    expect(follow).not.toHaveBeenCalled();
  });

  it('stops hearing the old channel once the tile shows another', () => {
    const follow = vi.fn();
    const view = render(<Tile channelId="2001" follow={follow} />);
    view.rerender(<Tile channelId="id-carol" follow={follow} />);
    send(raid('2001', 'dave'));
    expect(screen.queryByRole('status')).toBeNull();
    send(raid('id-carol', 'erin'));
    expect(screen.getByRole('status').textContent).toContain('Raiding ERIN');
  });
});

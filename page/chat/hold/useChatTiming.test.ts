import { act, renderHook } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { chatTimingSwitch } from '../../shell/settings/storedSwitch';
import { useChatTiming } from './useChatTiming';

afterEach(() => window.localStorage.clear());

function tile(channel = 'aurora', pictureShown = true) {
  return renderHook(({ channel, shown }) => useChatTiming(channel, shown), { initialProps: { channel, shown: pictureShown } });
}

describe('useChatTiming', () => {
  it('holds by the last usable latency while the player plays, and nothing when it stops', () => {
    const { result } = tile();
    act(() => result.current.onLatency(3.4));
    expect(result.current.holdMs).toBe(0);
    act(() => result.current.onPlayingChange(true));
    expect(result.current.holdMs).toBe(3400);
    act(() => result.current.onLatency(null));
    expect(result.current.holdMs).toBe(3400);
    act(() => result.current.onPlayingChange(false));
    expect(result.current.holdMs).toBe(0);
  });

  it('forgets what the player of the channel before told', () => {
    const view = tile();
    act(() => {
      view.result.current.onPlayingChange(true);
      view.result.current.onLatency(6);
    });
    view.rerender({ channel: 'raided', shown: true });
    expect(view.result.current.holdMs).toBe(0);
    act(() => view.result.current.onLatency(2));
    act(() => view.result.current.onPlayingChange(true));
    expect(view.result.current.holdMs).toBe(2000);
  });

  it('holds nothing for an offline tile, or with "Time chat to the video" off', () => {
    const view = tile('aurora', false);
    act(() => {
      view.result.current.onPlayingChange(true);
      view.result.current.onLatency(5);
    });
    expect(view.result.current.holdMs).toBe(0);
    view.rerender({ channel: 'aurora', shown: true });
    expect(view.result.current.holdMs).toBe(5000);
    act(() => chatTimingSwitch.set(false));
    expect(view.result.current.holdMs).toBe(0);
  });
});

import { act, render } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { captureConsole } from '../../test/consoleLog';
import { AuthContext } from '../../shell/auth/AuthProvider';
import { sessionValue } from '../../test/sessionValue';
import type { StreamContextValue } from './StreamProvider';
import { StreamProvider } from './StreamProvider';
import type { ChannelInfo } from './streamTypes';
import { useStreams } from './useStreams';

const SILENT_WAV = 'data:audio/wav;base64,UklGRiQAAABXQVZFZm10IBAAAAABAAEARKwAAIhYAQACABAAZGF0YQAAAAA=';

const channel = (n: number): ChannelInfo => ({
  id: `c${n}`,
  broadcaster_login: `chan${n}`,
  display_name: `Chan${n}`,
  thumbnail_url: '',
  is_live: true,
  game_name: '',
  title: '',
});

/** Every audio element made, with what was done to it; `play` answers as the test says. */
function fakeAudio(play: () => Promise<void>) {
  const made: { src: string; volumeAtPlay?: number }[] = [];
  vi.stubGlobal(
    'Audio',
    class {
      volume = 1;
      readonly record: (typeof made)[number];
      constructor(src: string) {
        this.record = { src };
        made.push(this.record);
      }
      play() {
        this.record.volumeAtPlay = this.volume;
        return play();
      }
    },
  );
  return made;
}

function renderProvider() {
  const seen: { current: StreamContextValue | null } = { current: null };
  function Probe() {
    seen.current = useStreams();
    return null;
  }
  render(
    <AuthContext value={sessionValue({ isAuthenticated: false, accessToken: null, user: null })}>
      <StreamProvider>
        <Probe />
      </StreamProvider>
    </AuthContext>,
  );
  return () => seen.current!;
}

describe('StreamProvider', () => {
  it('plays the silent sound for accepted adds only and warns for each refusal in check order', () => {
    const audio = fakeAudio(() => Promise.resolve());
    const log = captureConsole();
    const streams = renderProvider();

    act(() => {
      streams().addStream(channel(1));
      streams().addStream(channel(1));
    });
    expect(audio).toEqual([{ src: SILENT_WAV, volumeAtPlay: 0 }]);
    expect(log.heads()).toEqual(['warn: Channel already in grid']);

    act(() => {
      for (let n = 2; n <= 9; n++) streams().addStream(channel(n));
    });
    expect(streams().isAtMaxCapacity).toBe(true);
    expect(audio).toHaveLength(9);
    act(() => {
      streams().addStream(channel(10));
      streams().addStream(channel(3));
    });
    expect(audio).toHaveLength(9);
    expect(log.heads()).toEqual([
      'warn: Channel already in grid',
      'warn: Maximum streams reached',
      'warn: Maximum streams reached',
    ]);
    expect(streams().layout).toBe('3x3');
    expect(streams().streams.map((entry) => entry.channel.id)).toEqual(Array.from({ length: 9 }, (_, i) => `c${i + 1}`));
  });

  it('takes each operation from the state left by the previous one within the same event', () => {
    fakeAudio(() => Promise.resolve());
    const streams = renderProvider();
    act(() => {
      streams().addStream(channel(1));
      streams().addStream(channel(2));
      streams().addStream(channel(3));
    });
    expect(streams().layout).toBe('2x2');
    const [a, b, c] = streams().streams.map((entry) => entry.id);
    act(() => {
      streams().swapStreams(a!, c!);
      streams().swapStreams(a!, b!);
    });
    const { getStreamOrder, activeStreamId } = streams();
    expect([a!, b!, c!, 'not-in-grid'].map(getStreamOrder)).toEqual([1, 2, 0, 0]);
    expect(activeStreamId).toBe(a);
  });

  it.each([
    ['a refused playback', () => Promise.reject(new DOMException('not allowed', 'NotAllowedError'))],
    [
      'a throwing audio element',
      () => {
        throw new Error('no audio');
      },
    ],
  ])('adds the stream despite %s, and reports nothing', async (_, play) => {
    fakeAudio(play);
    const log = captureConsole();
    const streams = renderProvider();
    await act(async () => streams().addStream(channel(1)));
    expect(streams().streams.map((entry) => entry.channel.id)).toEqual(['c1']);
    expect(log.lines).toEqual([]);
  });

  it('useStreams fails outside its provider', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    function Orphan() {
      useStreams();
      return null;
    }
    expect(() => render(<Orphan />)).toThrow('useStreams must be used within a StreamProvider');
  });
});

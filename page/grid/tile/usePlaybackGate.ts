import { useEffect, useRef, useState, type RefObject } from 'react';

/** How long a ready player may take to report PLAYING before its tile offers a click to play. */
export const PLAYING_DEADLINE_MS = 5000;

/** What the tile asks of its player: start playing (Twitch's `play`). */
export interface PlayerHandle {
  play(): void;
}

/**
 * How a player tells its tile about playback: READY, PLAYING and PLAYBACK_BLOCKED as the player reports them, and a
 * handle through which the tile can start it.
 */
export interface PlayerPlaybackProps {
  onReady: () => void;
  onPlaying: () => void;
  onBlocked: () => void;
  handleRef: RefObject<PlayerHandle | null>;
}

type Phase = 'unknown' | 'waiting' | 'playing' | 'blocked';

export interface PlaybackGate {
  /** The player did not start by itself: the tile offers a click to play. */
  blocked: boolean;
  /** Starts the player (the click on "Click to play"). */
  play: () => void;
  playerProps: PlayerPlaybackProps;
}

/**
 * Whether a tile's player started by itself. A player that reports PLAYBACK_BLOCKED, or that is ready but does not
 * report PLAYING within the deadline, is blocked; a click then calls its `play`. Nothing is known, and nothing shown,
 * until the player reports READY. A new channel starts over.
 */
export function usePlaybackGate(channel: string): PlaybackGate {
  const handleRef = useRef<PlayerHandle | null>(null);
  const [state, setState] = useState<{ channel: string; phase: Phase }>({ channel, phase: 'unknown' });
  const phase = state.channel === channel ? state.phase : 'unknown';

  useEffect(() => {
    if (phase !== 'waiting') return;
    const deadline = setTimeout(() => setState({ channel, phase: 'blocked' }), PLAYING_DEADLINE_MS);
    return () => clearTimeout(deadline);
  }, [channel, phase]);

  // A late READY (a player that loaded again) does not undo what is known of its playback.
  const onReady = () => setState((s) => (s.channel === channel && s.phase !== 'unknown' ? s : { channel, phase: 'waiting' }));
  const onPlaying = () => setState({ channel, phase: 'playing' });
  const onBlocked = () => setState((s) => (s.channel === channel && s.phase === 'playing' ? s : { channel, phase: 'blocked' }));
  const play = () => {
    handleRef.current?.play();
    setState({ channel, phase: 'waiting' });
  };

  return { blocked: phase === 'blocked', play, playerProps: { onReady, onPlaying, onBlocked, handleRef } };
}

import { useEffect, useRef, useState, type RefObject } from 'react';

/** How long a ready player may take to report PLAYING before its tile offers a click to play. */
export const PLAYING_DEADLINE_MS = 5000;

/** What the tile may ask of its player beyond following the mute setting; calls wait for the player to be ready. */
export interface PlayerHandle {
  /** Twitch's `play`: the click on "Click to play". */
  play(): void;
  /** Takes the sound again: the click on "Click to unmute". */
  unmute(): void;
}

/** What the player reports about its playback, and where it offers its handle while it has a player. */
export interface PlayerPlaybackProps {
  onReady: () => void;
  onPlaying: () => void;
  onBlocked: () => void;
  /** The player was unmuted but still reports muted: the engine refused it the sound. */
  onStillMuted: () => void;
  handleRef: RefObject<PlayerHandle | null>;
}

export interface Playback {
  /** The player did not start by itself: "Click to play" is offered. */
  blocked: boolean;
  play: () => void;
  /** The player should have the sound but was refused it: "Click to unmute" is offered. */
  soundRefused: boolean;
  unmute: () => void;
  playerProps: PlayerPlaybackProps;
}

/** `unknown` until READY; `waiting` for PLAYING until the deadline; then `playing` or `blocked`. */
type Phase = 'unknown' | 'waiting' | 'playing' | 'blocked';

interface PlaybackState {
  channel: string;
  phase: Phase;
  soundRefused: boolean;
}

const fresh = (channel: string): PlaybackState => ({ channel, phase: 'unknown', soundRefused: false });

/**
 * A tile's playback: whether its player started by itself, and whether it has the sound it should have. A player
 * that reports PLAYBACK_BLOCKED, or is ready but does not report PLAYING within the deadline, is blocked until a
 * click calls its `play`; nothing is known, and nothing shown, until it reports READY. A refused sound is offered
 * back by a click while the tile should have it; losing the sound ends the offer. A new channel starts over.
 */
export function usePlayback(channel: string, muted: boolean): Playback {
  const handleRef = useRef<PlayerHandle | null>(null);
  const [stored, setState] = useState<PlaybackState>(() => fresh(channel));
  const state = stored.channel === channel ? stored : fresh(channel);
  // A tile that lost the sound has nothing to unmute: an offer kept here would come back with the next unmute.
  if (muted && state.soundRefused) setState({ ...state, soundRefused: false });

  const { phase } = state;
  useEffect(() => {
    if (phase !== 'waiting') return;
    const deadline = setTimeout(
      () => setState((s) => ({ ...(s.channel === channel ? s : fresh(channel)), phase: 'blocked' })),
      PLAYING_DEADLINE_MS,
    );
    return () => clearTimeout(deadline);
  }, [channel, phase]);

  const update = (change: (s: PlaybackState) => PlaybackState) =>
    setState((s) => change(s.channel === channel ? s : fresh(channel)));
  // A late READY (a player that loaded again) does not undo what is known of its playback.
  const onReady = () => update((s) => (s.phase !== 'unknown' ? s : { ...s, phase: 'waiting' }));
  const onPlaying = () => update((s) => ({ ...s, phase: 'playing' }));
  const onBlocked = () => update((s) => (s.phase === 'playing' ? s : { ...s, phase: 'blocked' }));
  const onStillMuted = () => update((s) => ({ ...s, soundRefused: true }));
  const play = () => {
    handleRef.current?.play();
    update((s) => ({ ...s, phase: 'waiting' }));
  };
  const unmute = () => {
    handleRef.current?.unmute();
    update((s) => ({ ...s, soundRefused: false }));
  };

  return {
    blocked: phase === 'blocked',
    play,
    soundRefused: state.soundRefused && !muted,
    unmute,
    playerProps: { onReady, onPlaying, onBlocked, onStillMuted, handleRef },
  };
}

import { useEffect, useEffectEvent, useRef, useState, type MouseEvent, type RefObject } from 'react';
import { SpeakerMutedIcon } from '../../shell/ui/SpeakerIcons';
import { LATENCY_POLL_MS, readBroadcasterLatency } from './broadcasterLatency';
import { clampVolume } from '../sound/soundMix';
import { PlayerFrame } from './PlayerFrame';
import { RenditionFollower } from './renditionFollower';
import './TwitchPlayer.css';

/** What the tile may ask of its player beyond the sound: start playing (Twitch's `play`). */
export interface PlayerHandle {
  play(): void;
}

export interface TwitchPlayerProps {
  /** The channel's `broadcaster_login`. */
  channel: string;
  muted: boolean;
  /** The player's loudness, 0 to 1 (kept within them), through its `setVolume`. */
  volume?: number;
  onActivate: () => void;
  /** The player's READY, PLAYING and PLAYBACK_BLOCKED, as it reports them. */
  onReady?: () => void;
  onPlaying?: () => void;
  onBlocked?: () => void;
  /** The player's ENDED or OFFLINE: the stream has ended, or the channel is not live. */
  onOffline?: () => void;
  /**
   * Every `LATENCY_POLL_MS` while the player plays: how far its picture runs behind the broadcaster, in seconds, or
   * null when the player gave no usable value.
   */
  onLatency?: (seconds: number | null) => void;
  /** Whether the player is playing: PLAYING starts it, PAUSE, ENDED and OFFLINE end it. */
  onPlayingChange?: (playing: boolean) => void;
  /** Holds a handle to the current player while there is one; its calls wait for the player to be ready. */
  handleRef?: RefObject<PlayerHandle | null>;
}

/** How long an unmuted player gets to take the sound before the page offers a click to unmute. */
export const UNMUTE_CHECK_MS = 200;

function makeElementId(channel: string): string {
  return `twitch-player-${channel}-${Math.random().toString(36).slice(2)}`;
}

/**
 * Asks the player, `UNMUTE_CHECK_MS` after it was unmuted, whether it still is muted (the engine refused the sound),
 * and calls `onStillMuted` if so. Returns the cancel.
 */
function checkUnmuted(player: PlayerFrame, onStillMuted: () => void): () => void {
  let current = true;
  const check = setTimeout(() => {
    void player.getMuted().then((stillMuted) => {
      if (current && stillMuted === true) onStillMuted();
    });
  }, UNMUTE_CHECK_MS);
  return () => {
    current = false;
    clearTimeout(check);
  };
}

/**
 * The channel's embedded Twitch player, filling the tile's player area. Twitch's code runs in a player frame of its
 * own origin, never in the page; this component talks to it through `PlayerFrame`. The player is built once per
 * channel, always muted; the active tile's is unmuted once it is ready, and "Click to unmute" is offered only if it
 * then still reports muted. Mute changes, the rendition that fits the area and re-renders only talk to it.
 */
export function TwitchPlayer({
  channel,
  muted,
  volume = 1,
  onActivate,
  onReady,
  onPlaying,
  onBlocked,
  onOffline,
  onLatency,
  onPlayingChange,
  handleRef,
}: TwitchPlayerProps) {
  const areaRef = useRef<HTMLDivElement>(null);
  const playerRef = useRef<PlayerFrame | null>(null);
  const renditionRef = useRef<RenditionFollower | null>(null);
  const cancelCheck = useRef<() => void>(() => {});
  // Kept for the component's life, also across channel changes.
  const [elementId] = useState(() => makeElementId(channel));
  const [overlayShown, setOverlayShown] = useState(false);
  // Creation reads the mute setting current when it runs; the mute effect acts on changes only.
  const isMuted = useEffectEvent(() => muted);
  const currentVolume = useEffectEvent(() => clampVolume(volume) ?? 1);
  const followedMuted = useRef(muted);
  const reportReady = useEffectEvent(() => onReady?.());
  const reportPlaying = useEffectEvent(() => onPlaying?.());
  const reportBlocked = useEffectEvent(() => onBlocked?.());
  const reportOffline = useEffectEvent(() => onOffline?.());
  const reportLatency = useEffectEvent((seconds: number | null) => onLatency?.(seconds));
  const reportPlayingChange = useEffectEvent((playing: boolean) => onPlayingChange?.(playing));
  const offerHandle = useEffectEvent((handle: PlayerHandle | null) => {
    if (handleRef) handleRef.current = handle;
  });

  const startCheck = useEffectEvent((player: PlayerFrame) => {
    cancelCheck.current();
    cancelCheck.current = checkUnmuted(player, () => {
      if (playerRef.current === player) setOverlayShown(true);
    });
  });

  useEffect(() => {
    const area = areaRef.current;
    if (!area) return;
    const player = new PlayerFrame(area, channel, elementId);
    playerRef.current = player;
    // Held by the frame until the player is ready, as Twitch ignores calls before then.
    if (!isMuted()) player.setMuted(false);
    player.call('setVolume', currentVolume());
    const rendition = new RenditionFollower(player, area, () => !isMuted());
    renditionRef.current = rendition;
    player.on('READY', () => {
      rendition.now();
      if (!isMuted()) startCheck(player);
      reportReady();
    });
    let latencyPoll: ReturnType<typeof setInterval> | undefined;
    const pollLatency = () =>
      void player.ask('getPlaybackStats').then((stats) => {
        if (playerRef.current === player) reportLatency(readBroadcasterLatency(stats));
      });
    const stopped = () => {
      clearInterval(latencyPoll);
      latencyPoll = undefined;
      reportPlayingChange(false);
    };
    player.on('PLAYING', () => {
      // Twitch may list its renditions only once the stream plays.
      rendition.soon();
      reportPlaying();
      reportPlayingChange(true);
      if (latencyPoll === undefined) {
        pollLatency();
        latencyPoll = setInterval(pollLatency, LATENCY_POLL_MS);
      }
    });
    player.on('PAUSE', stopped);
    // Not a stop: Twitch also tells it of a refused unmute while the muted picture goes on.
    player.on('PLAYBACK_BLOCKED', () => reportBlocked());
    player.on('ENDED', () => {
      stopped();
      reportOffline();
    });
    player.on('OFFLINE', () => {
      stopped();
      reportOffline();
    });
    offerHandle({ play: () => player.call('play') });
    const resized = new ResizeObserver(() => rendition.soon());
    resized.observe(area);
    return () => {
      clearInterval(latencyPoll);
      offerHandle(null);
      resized.disconnect();
      rendition.end();
      cancelCheck.current();
      player.destroy();
      playerRef.current = null;
      renditionRef.current = null;
      setOverlayShown(false);
    };
  }, [channel, elementId]);

  useEffect(() => {
    if (followedMuted.current === muted) return;
    followedMuted.current = muted;
    const player = playerRef.current;
    if (!player) return;
    player.setMuted(muted);
    renditionRef.current?.soon();
    cancelCheck.current();
    if (muted) {
      // A tile that lost the sound has nothing to unmute: an overlay left here would unmute a tile
      // that is not the active one.
      setOverlayShown(false);
      return;
    }
    // A player not ready yet is unmuted, and checked, when it is.
    if (player.ready) startCheck(player);
  }, [muted]);

  // The frame keeps the latest wish and tells it to a player that becomes ready.
  useEffect(() => {
    playerRef.current?.call('setVolume', clampVolume(volume) ?? 1);
  }, [volume]);

  const unmute = (event: MouseEvent) => {
    event.stopPropagation();
    const player = playerRef.current;
    if (!player) return;
    player.setMuted(false);
    setOverlayShown(false);
  };

  return (
    <div className="twitch-player" ref={areaRef} onClick={onActivate}>
      {overlayShown && (
        <div className="twitch-player__unmute" onClick={unmute}>
          <SpeakerMutedIcon size={48} className="twitch-player__unmute-icon" />
          <span className="twitch-player__unmute-text">Click to unmute</span>
        </div>
      )}
    </div>
  );
}

import { useEffect, useEffectEvent, useRef, useState, type MouseEvent } from 'react';
import { SpeakerMutedIcon } from '../../shell/ui/SpeakerIcons';
import { LATENCY_POLL_MS, readBroadcasterLatency } from './broadcasterLatency';
import { clampVolume } from '../sound/soundMix';
import { PlayerFrame } from './PlayerFrame';
import { PLAYERS_CANNOT_START, playerFrameSource } from './playerFrameSource';
import { RenditionFollower } from './renditionFollower';
import type { Playback } from './usePlayback';
import './TwitchPlayer.css';

export interface TwitchPlayerProps {
  /** The channel's `broadcaster_login`. */
  channel: string;
  muted: boolean;
  /** The player's loudness, 0 to 1 (kept within them), through its `setVolume`. */
  volume?: number;
  onActivate: () => void;
  /** The tile's playback state (`usePlayback`), which this player reports to and whose offer to unmute it shows. */
  playback: Playback;
  /** The player's ENDED or OFFLINE: the stream has ended, or the channel is not live. */
  onOffline?: () => void;
  /**
   * Every `LATENCY_POLL_MS` while the player plays: how far its picture runs behind the broadcaster, in seconds, or
   * null when the player gave no usable value.
   */
  onLatency?: (seconds: number | null) => void;
  /** Whether the player is playing: PLAYING starts it, PAUSE, ENDED and OFFLINE end it. */
  onPlayingChange?: (playing: boolean) => void;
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
  playback,
  onOffline,
  onLatency,
  onPlayingChange,
}: TwitchPlayerProps) {
  const { onReady, onPlaying, onBlocked, onStillMuted, handleRef } = playback.playerProps;
  const areaRef = useRef<HTMLDivElement>(null);
  const playerRef = useRef<PlayerFrame | null>(null);
  const renditionRef = useRef<RenditionFollower | null>(null);
  const cancelCheck = useRef<() => void>(() => {});
  // Kept for the component's life, also across channel changes.
  const [elementId] = useState(() => makeElementId(channel));
  // Fixed for the page's life: the host tells it once, before the page's scripts run.
  const [source] = useState(playerFrameSource);
  // Creation reads the mute setting current when it runs; the mute effect acts on changes only.
  const isMuted = useEffectEvent(() => muted);
  const currentVolume = useEffectEvent(() => clampVolume(volume) ?? 1);
  const followedMuted = useRef(muted);
  const reportReady = useEffectEvent(() => onReady());
  const reportPlaying = useEffectEvent(() => onPlaying());
  const reportBlocked = useEffectEvent(() => onBlocked());
  const reportStillMuted = useEffectEvent(() => onStillMuted());
  const reportOffline = useEffectEvent(() => onOffline?.());
  const reportLatency = useEffectEvent((seconds: number | null) => onLatency?.(seconds));
  const reportPlayingChange = useEffectEvent((playing: boolean) => onPlayingChange?.(playing));
  const offerHandle = useEffectEvent((handle: PlayerFrame | null) => {
    handleRef.current = handle && { play: () => handle.call('play'), unmute: () => handle.setMuted(false) };
  });

  const startCheck = useEffectEvent((player: PlayerFrame) => {
    cancelCheck.current();
    cancelCheck.current = checkUnmuted(player, () => {
      if (playerRef.current === player) reportStillMuted();
    });
  });

  useEffect(() => {
    const area = areaRef.current;
    if (!area || !source.available) return;
    const player = new PlayerFrame(area, channel, elementId, source);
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
    offerHandle(player);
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
    };
  }, [channel, elementId, source]);

  useEffect(() => {
    if (followedMuted.current === muted) return;
    followedMuted.current = muted;
    const player = playerRef.current;
    if (!player) return;
    player.setMuted(muted);
    renditionRef.current?.soon();
    cancelCheck.current();
    // A player not ready yet is unmuted, and checked, when it is.
    if (!muted && player.ready) startCheck(player);
  }, [muted]);

  // The frame keeps the latest wish and tells it to a player that becomes ready.
  useEffect(() => {
    playerRef.current?.call('setVolume', clampVolume(volume) ?? 1);
  }, [volume]);

  const unmute = (event: MouseEvent) => {
    event.stopPropagation();
    playback.unmute();
  };

  return (
    <div className="twitch-player" ref={areaRef} onClick={onActivate}>
      {!source.available && <p className="twitch-player__unavailable">{PLAYERS_CANNOT_START}</p>}
      {playback.soundRefused && (
        <div className="twitch-player__unmute" onClick={unmute}>
          <SpeakerMutedIcon size={48} className="twitch-player__unmute-icon" />
          <span className="twitch-player__unmute-text">Click to unmute</span>
        </div>
      )}
    </div>
  );
}

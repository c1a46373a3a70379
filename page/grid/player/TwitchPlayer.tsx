import { useEffect, useEffectEvent, useRef, useState, type MouseEvent } from 'react';
import { SpeakerMutedIcon } from '../../shell/ui/SpeakerIcons';
import { PlayerFrame } from './PlayerFrame';
import './TwitchPlayer.css';

export interface TwitchPlayerProps {
  /** The channel's `broadcaster_login`. */
  channel: string;
  muted: boolean;
  onActivate: () => void;
}

/** How long an unmuted player gets to take the sound before the page offers a click to unmute. */
export const UNMUTE_CHECK_MS = 200;

function makeElementId(channel: string): string {
  return `twitch-player-${channel}-${Math.random().toString(36).slice(2)}`;
}

/**
 * The channel's embedded Twitch player, filling the tile's player area. Twitch's code runs in a player frame of its
 * own origin, never in the page; this component talks to it through `PlayerFrame`. The player is built once per
 * channel; mute changes and re-renders only talk to it.
 */
export function TwitchPlayer({ channel, muted, onActivate }: TwitchPlayerProps) {
  const areaRef = useRef<HTMLDivElement>(null);
  const playerRef = useRef<PlayerFrame | null>(null);
  // Kept for the component's life, also across channel changes.
  const [elementId] = useState(() => makeElementId(channel));
  const [overlayShown, setOverlayShown] = useState(false);
  // Creation reads the mute setting current when it runs; the mute effect acts on changes only.
  const isMuted = useEffectEvent(() => muted);
  const followedMuted = useRef(muted);

  useEffect(() => {
    const area = areaRef.current;
    if (!area) return;
    // Always created muted: the active tile offers a click to unmute.
    const player = new PlayerFrame(area, channel, elementId);
    playerRef.current = player;
    if (!isMuted()) setOverlayShown(true);
    return () => {
      player.destroy();
      playerRef.current = null;
      setOverlayShown(false);
    };
  }, [channel, elementId]);

  useEffect(() => {
    if (followedMuted.current === muted) return;
    followedMuted.current = muted;
    const player = playerRef.current;
    if (!player) return;
    player.setMuted(muted);
    if (muted) {
      // A tile that lost the sound has nothing to unmute: an overlay left here would unmute a tile
      // that is not the active one.
      setOverlayShown(false);
      return;
    }
    let current = true;
    const check = setTimeout(() => {
      void player.getMuted().then((stillMuted) => {
        if (current && stillMuted === true && playerRef.current === player) setOverlayShown(true);
      });
    }, UNMUTE_CHECK_MS);
    return () => {
      current = false;
      clearTimeout(check);
    };
  }, [muted]);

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

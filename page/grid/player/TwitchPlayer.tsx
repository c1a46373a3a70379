import { useEffect, useEffectEvent, useRef, useState, type MouseEvent } from 'react';
import { SpeakerMutedIcon } from '../../shell/ui/SpeakerIcons';
import { loadTwitchEmbedScript } from './loadTwitchEmbedScript';
import type { TwitchEmbedPlayer } from './twitchEmbed';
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
 * The channel's embedded Twitch player, filling the tile's player area. The player is built once per
 * channel; mute changes and re-renders only talk to it.
 */
export function TwitchPlayer({ channel, muted, onActivate }: TwitchPlayerProps) {
  const areaRef = useRef<HTMLDivElement>(null);
  const playerRef = useRef<TwitchEmbedPlayer | null>(null);
  // Kept for the component's life, also across channel changes.
  const [elementId] = useState(() => makeElementId(channel));
  const [overlayShown, setOverlayShown] = useState(false);
  // Creation reads the mute setting current when the script arrives, not the one it started with.
  const isMuted = useEffectEvent(() => muted);

  useEffect(() => {
    let stale = false;
    let host: HTMLDivElement | null = null;
    loadTwitchEmbedScript().then(
      () => {
        const area = areaRef.current;
        const twitch = window.Twitch;
        if (stale || !area || !twitch) return;
        host = document.createElement('div');
        host.id = elementId;
        host.className = 'twitch-player__embed';
        area.appendChild(host);
        playerRef.current = new twitch.Player(elementId, {
          channel,
          parent: [window.location.hostname],
          muted: true,
          autoplay: true,
          width: '100%',
          height: '100%',
        });
        if (!isMuted()) setOverlayShown(true);
      },
      // The loader has logged the failure; this tile stays empty.
      () => {},
    );
    return () => {
      stale = true;
      playerRef.current?.destroy();
      playerRef.current = null;
      // The next creation reuses the element id, so the old element must not linger.
      host?.remove();
      setOverlayShown(false);
    };
  }, [channel, elementId]);

  useEffect(() => {
    const player = playerRef.current;
    if (!player) return;
    player.setMuted(muted);
    if (muted) {
      // A tile that lost the sound has nothing to unmute: an overlay left here would unmute a tile
      // that is not the active one.
      setOverlayShown(false);
      return;
    }
    const check = setTimeout(() => {
      if (playerRef.current?.getMuted()) setOverlayShown(true);
    }, UNMUTE_CHECK_MS);
    return () => clearTimeout(check);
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

import type { MouseEvent } from 'react';
import { PlayIcon } from '../tile/tileIcons';
import './ClickToPlay.css';

/**
 * Over a player that did not start by itself (too small or hidden for Twitch to start it): a click starts it, and
 * the hint says why it waits.
 */
export function ClickToPlay({ onPlay }: { onPlay: () => void }) {
  const play = (event: MouseEvent) => {
    // Starting a player is not choosing the sound: the tile stays as active or inactive as it was.
    event.stopPropagation();
    onPlay();
  };
  return (
    <button type="button" className="click-to-play" onClick={play}>
      <PlayIcon size={40} />
      <span className="click-to-play__text">Click to play</span>
      <span className="click-to-play__hint">A larger window lets players start by themselves</span>
    </button>
  );
}

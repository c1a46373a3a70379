import type { WheelEvent } from 'react';
import { SpeakerIcon, SpeakerMutedIcon } from '../../shell/ui/SpeakerIcons';
import './TileSoundButton.css';

/** How much one notch of the wheel over the speaker changes the volume. */
export const WHEEL_STEP = 0.05;

export interface TileSoundButtonProps {
  audible: boolean;
  /** The tile with the sound by default: it is heard by being active. */
  active: boolean;
  volume: number;
  onToggle: () => void;
  onVolume: (volume: number) => void;
  /** A wheel notch: a step up or down from the volume as it then stands. */
  onVolumeStep: (by: number) => void;
}

/**
 * A tile's speaker: a click adds the tile to what is heard or takes it out, the wheel over it sets its volume, and
 * while it is heard a slider under it does too. Its clicks never reach the header, so they do not activate the tile.
 */
export function TileSoundButton({ audible, active, volume, onToggle, onVolume, onVolumeStep }: TileSoundButtonProps) {
  const onWheel = (event: WheelEvent) => {
    if (!audible || event.deltaY === 0) return;
    onVolumeStep(event.deltaY < 0 ? WHEEL_STEP : -WHEEL_STEP);
  };
  const title = active ? 'Currently active (has audio)' : audible ? 'Stop hearing this stream' : 'Hear this stream too';
  return (
    <span className="tile-sound" onClick={(event) => event.stopPropagation()} onWheel={onWheel}>
      <button
        type="button"
        className="tile-sound__button"
        title={title}
        aria-label={title}
        aria-pressed={audible}
        onClick={onToggle}
      >
        {audible ? <SpeakerIcon size={14} /> : <SpeakerMutedIcon size={14} />}
      </button>
      {audible && (
        <span className="tile-sound__slider">
          <input
            type="range"
            aria-label="Volume"
            min={0}
            max={1}
            step={WHEEL_STEP}
            value={volume}
            onChange={(event) => onVolume(event.target.valueAsNumber)}
          />
        </span>
      )}
    </span>
  );
}

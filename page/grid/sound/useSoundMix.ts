import { useContext } from 'react';
import { SoundMixContext, type SoundMixValue } from './SoundMixProvider';

/** Outside a `SoundMixProvider` only the active tile is heard, at full volume, as before any mix. */
export function useSoundMix(activeId: string | null): SoundMixValue {
  const mix = useContext(SoundMixContext);
  return mix ?? {
    isAudible: (entryId) => entryId === activeId,
    volumeOf: () => 1,
    toggleAudible: () => {},
    setVolume: () => {},
    stepVolume: () => {},
    allMuted: false,
    toggleMuteAll: () => {},
  };
}

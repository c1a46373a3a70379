import { createContext, useCallback, useEffect, useMemo, useReducer, type ReactNode } from 'react';
import { useStreams } from '../state/useStreams';
import { EMPTY_SOUND_MIX, isAudible, readVolumes, reduceSound, volumeOf, type SoundMix } from './soundMix';

/** Web Storage key of the volumes, per channel id. */
export const VOLUMES_KEY = 'tessellon_channel_volumes';

export interface SoundMixValue {
  isAudible: (entryId: string) => boolean;
  volumeOf: (channelId: string) => number;
  toggleAudible: (entryId: string) => void;
  setVolume: (channelId: string, volume: number) => void;
  stepVolume: (channelId: string, by: number) => void;
  allMuted: boolean;
  toggleMuteAll: () => void;
}

export const SoundMixContext = createContext<SoundMixValue | null>(null);

function loadMix(): SoundMix {
  try {
    return { ...EMPTY_SOUND_MIX, volumes: readVolumes(window.localStorage.getItem(VOLUMES_KEY)) };
  } catch {
    return EMPTY_SOUND_MIX;
  }
}

/** A key press meant for a text field is not a shortcut. */
function typedIntoField(target: EventTarget | null): boolean {
  return target instanceof HTMLElement && (target.isContentEditable || /^(INPUT|TEXTAREA|SELECT)$/.test(target.tagName));
}

/** The grid's sound: which tiles are heard and how loud; M mutes and unmutes them all. */
export function SoundMixProvider({ children }: { children: ReactNode }) {
  const { streams, activeStreamId } = useStreams();
  const [mix, dispatch] = useReducer(reduceSound, undefined, loadMix);

  const ids = useMemo(() => streams.map((entry) => entry.id), [streams]);
  useEffect(() => dispatch({ type: 'keepOnly', ids }), [ids]);

  useEffect(() => {
    try {
      window.localStorage.setItem(VOLUMES_KEY, JSON.stringify(mix.volumes));
    } catch (error) {
      console.warn('Could not store the volumes:', error);
    }
  }, [mix.volumes]);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key.toLowerCase() !== 'm' || event.ctrlKey || event.altKey || event.metaKey) return;
      if (event.repeat || typedIntoField(event.target)) return;
      dispatch({ type: 'toggleMuteAll' });
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, []);

  const toggleAudible = useCallback(
    (entryId: string) => dispatch({ type: 'toggleAudible', id: entryId, activeId: activeStreamId }),
    [activeStreamId],
  );
  const setVolume = useCallback(
    (channelId: string, volume: number) => dispatch({ type: 'setVolume', channelId, volume }),
    [],
  );
  const stepVolume = useCallback((channelId: string, by: number) => dispatch({ type: 'stepVolume', channelId, by }), []);
  const toggleMuteAll = useCallback(() => dispatch({ type: 'toggleMuteAll' }), []);

  const value = useMemo<SoundMixValue>(
    () => ({
      isAudible: (entryId) => isAudible(mix, entryId, activeStreamId),
      volumeOf: (channelId) => volumeOf(mix, channelId),
      toggleAudible,
      setVolume,
      stepVolume,
      allMuted: mix.allMuted,
      toggleMuteAll,
    }),
    [mix, activeStreamId, toggleAudible, setVolume, stepVolume, toggleMuteAll],
  );
  return <SoundMixContext value={value}>{children}</SoundMixContext>;
}

/**
 * Which tiles are heard and how loud. The active tile is always heard (it keeps its meaning: the one with sound by
 * default, ringed); others join it in `extra`. Volumes belong to channels, so a channel is as loud wherever it shows.
 */
export interface SoundMix {
  /** Entry ids heard besides the active tile, in the order they were added. */
  extra: readonly string[];
  /** Channel id → volume, 0 to 1. */
  volumes: Readonly<Record<string, number>>;
  /** M silences everything, and brings it all back as it was. */
  allMuted: boolean;
}

export const EMPTY_SOUND_MIX: SoundMix = { extra: [], volumes: {}, allMuted: false };

/** A channel's volume until the viewer sets one: the player's full loudness. */
export const DEFAULT_VOLUME = 1;

export type SoundAction =
  | { type: 'toggleAudible'; id: string; activeId: string | null }
  | { type: 'setVolume'; channelId: string; volume: number }
  /** A step from the volume as it stands (the wheel), so that steps close together all count. */
  | { type: 'stepVolume'; channelId: string; by: number }
  | { type: 'toggleMuteAll' }
  /** Forgets tiles that left the grid. */
  | { type: 'keepOnly'; ids: readonly string[] };

/** A volume within 0 and 1, or null for a value that is no number at all. */
export function clampVolume(volume: unknown): number | null {
  if (typeof volume !== 'number' || Number.isNaN(volume)) return null;
  return Math.min(1, Math.max(0, volume));
}

export function reduceSound(mix: SoundMix, action: SoundAction): SoundMix {
  switch (action.type) {
    case 'toggleAudible': {
      // The active tile is heard by being active; making another active is how it stops.
      if (action.id === action.activeId) return mix;
      const extra = mix.extra.includes(action.id)
        ? mix.extra.filter((id) => id !== action.id)
        : [...mix.extra, action.id];
      return { ...mix, extra };
    }
    case 'stepVolume':
      return reduceSound(mix, { type: 'setVolume', channelId: action.channelId, volume: volumeOf(mix, action.channelId) + action.by });
    case 'setVolume': {
      const volume = clampVolume(action.volume);
      if (volume === null || mix.volumes[action.channelId] === volume) return mix;
      return { ...mix, volumes: { ...mix.volumes, [action.channelId]: volume } };
    }
    case 'toggleMuteAll':
      return { ...mix, allMuted: !mix.allMuted };
    case 'keepOnly': {
      const extra = mix.extra.filter((id) => action.ids.includes(id));
      return extra.length === mix.extra.length ? mix : { ...mix, extra };
    }
  }
}

export function isAudible(mix: SoundMix, entryId: string, activeId: string | null): boolean {
  return !mix.allMuted && (entryId === activeId || mix.extra.includes(entryId));
}

export function volumeOf(mix: SoundMix, channelId: string): number {
  return Object.hasOwn(mix.volumes, channelId) ? mix.volumes[channelId] : DEFAULT_VOLUME;
}

/** Volumes as stored: anything unreadable is left out, each value kept within 0 and 1. */
export function readVolumes(raw: string | null): Record<string, number> {
  let parsed: unknown;
  try {
    parsed = raw === null ? {} : JSON.parse(raw);
  } catch {
    return {};
  }
  if (typeof parsed !== 'object' || parsed === null || Array.isArray(parsed)) return {};
  const volumes: Record<string, number> = {};
  for (const [channelId, value] of Object.entries(parsed)) {
    const volume = clampVolume(value);
    if (volume !== null) volumes[channelId] = volume;
  }
  return volumes;
}

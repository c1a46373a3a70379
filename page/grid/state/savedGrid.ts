import { readChannelInfo } from './channelInfo';
import type { LayoutKey } from './layouts';
import { LAYOUT_PRESETS } from './layouts';
import type { StreamState } from './streamReducer';
import { EMPTY_STREAM_STATE, reduceStreams } from './streamReducer';

/**
 * The grid as it is kept in the page origin's Web Storage, one record per Twitch user: the channels in the order
 * they were added, each one's screen position, the active one and the layout. Entry ids are not kept; a restored
 * grid gets new ones.
 */
interface SavedGrid {
  version: 1;
  layout: LayoutKey;
  channels: unknown[];
  positions: unknown[];
  active: number;
}

const storageKey = (userId: string) => `tessellon.grid.${userId}`;

/** Writes the grid for `userId`; a storage that refuses (full, disabled) leaves the grid unsaved, with a warning. */
export function saveGrid(userId: string, state: StreamState): void {
  const record: SavedGrid = {
    version: 1,
    layout: state.layout,
    channels: state.streams.map((entry) => entry.channel),
    positions: state.streams.map((entry) => state.streamOrder[entry.id]),
    active: state.streams.findIndex((entry) => entry.id === state.activeStreamId),
  };
  try {
    window.localStorage.setItem(storageKey(userId), JSON.stringify(record));
  } catch (error) {
    console.warn('Could not save the grid:', error);
  }
}

function readRecord(userId: string): Partial<SavedGrid> | null {
  let raw: string | null;
  try {
    raw = window.localStorage.getItem(storageKey(userId));
  } catch (error) {
    console.warn('Could not read the saved grid:', error);
    return null;
  }
  if (raw === null) return null;
  try {
    const record: unknown = JSON.parse(raw);
    if (record && typeof record === 'object' && (record as SavedGrid).version === 1) return record as Partial<SavedGrid>;
  } catch {
    // Unreadable: treated as no saved grid, below.
  }
  console.warn('Ignoring an unreadable saved grid');
  return null;
}

/**
 * The grid last saved for `userId`, rebuilt through the grid's own operations so that whatever the storage holds
 * (edited, truncated, from an older page) the result keeps every rule of the grid: entries the grid would refuse
 * are left out, positions that do not fit fall back to the order of addition. An empty grid when nothing is saved.
 */
export function restoreGrid(userId: string): StreamState {
  const record = readRecord(userId);
  if (!record) return EMPTY_STREAM_STATE;
  const channels = Array.isArray(record.channels) ? record.channels : [];
  const positions = Array.isArray(record.positions) ? record.positions : [];

  let state = EMPTY_STREAM_STATE;
  const placed: { id: string; position: number; index: number }[] = [];
  channels.forEach((item, index) => {
    const channel = readChannelInfo(item);
    if (!channel) return;
    const id = crypto.randomUUID();
    const outcome = reduceStreams(state, { type: 'add', channel, id });
    if (!outcome.state) return;
    state = outcome.state;
    const position = positions[index];
    placed.push({ id, index, position: typeof position === 'number' && Number.isFinite(position) ? position : Infinity });
  });

  // Each screen position in turn takes the entry that belongs there, swapped in from wherever it stands.
  const ranked = [...placed].sort((a, b) => a.position - b.position || a.index - b.index);
  ranked.forEach(({ id }, position) => {
    const occupant = Object.keys(state.streamOrder).find((other) => state.streamOrder[other] === position);
    if (occupant && occupant !== id) state = reduceStreams(state, { type: 'swap', idA: id, idB: occupant }).state ?? state;
  });

  const layout = record.layout;
  if (typeof layout === 'string' && Object.hasOwn(LAYOUT_PRESETS, layout)) {
    if (LAYOUT_PRESETS[layout].maxStreams >= state.streams.length) {
      state = reduceStreams(state, { type: 'setLayout', layout }).state ?? state;
    }
  }
  const active = placed.find((entry) => entry.index === record.active);
  if (active) state = reduceStreams(state, { type: 'setActive', id: active.id }).state ?? state;
  return state;
}

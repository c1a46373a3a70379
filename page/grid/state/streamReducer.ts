import type { LayoutKey } from './layouts';
import { LAYOUT_PRESETS, MAX_STREAMS, fittingLayout, nextLayout } from './layouts';
import type { ChannelInfo, StreamEntry } from './streamTypes';

export interface StreamState {
  layout: LayoutKey;
  /** In the order in which they were added; not the order on screen. */
  streams: readonly StreamEntry[];
  activeStreamId: string | null;
  /** Entry id → screen position, always exactly 0 … n−1. */
  streamOrder: Readonly<Record<string, number>>;
}

export const EMPTY_STREAM_STATE: StreamState = { layout: '1', streams: [], activeStreamId: null, streamOrder: {} };

export type StreamAction =
  | { type: 'add'; channel: ChannelInfo; id: string }
  /** Adds each channel in turn under its id; those the grid refuses come back in `refused`. */
  | { type: 'addMany'; entries: readonly { channel: ChannelInfo; id: string }[] }
  | { type: 'remove'; id: string }
  | { type: 'setActive'; id: string }
  | { type: 'swap'; idA: string; idB: string }
  | { type: 'setLayout'; layout: LayoutKey }
  /** The tile shows another channel in its place (a raid followed): same id, position and sound. */
  | { type: 'replaceChannel'; id: string; channel: ChannelInfo };

export type StreamRefusal = 'Maximum streams reached' | 'Channel already in grid' | 'No larger layout available';

export interface RefusedChannel {
  channel: ChannelInfo;
  refusal: StreamRefusal;
}

/**
 * The next state, or the refusal that leaves the state as it was. An `addMany` always has a next state, and lists
 * the channels it did not add.
 */
export type StreamOutcome =
  | { state: StreamState; refusal?: undefined; refused?: readonly RefusedChannel[] }
  | { state?: undefined; refusal: StreamRefusal; refused?: undefined };

/** Own keys only: an id like "constructor" must not find the object's prototype. */
function isPlaced(order: StreamState['streamOrder'], id: string): boolean {
  return Object.hasOwn(order, id);
}

function withActive(streams: readonly StreamEntry[], activeId: string | null): StreamEntry[] {
  return streams.map((entry) =>
    entry.isActive === (entry.id === activeId) ? entry : { ...entry, isActive: entry.id === activeId },
  );
}

/** Keeps `kept` entries and renumbers their positions 0 … n−1 in their former screen order. */
function compactOrder(order: StreamState['streamOrder'], kept: readonly StreamEntry[]): Record<string, number> {
  const ids = kept.map((entry) => entry.id).sort((a, b) => order[a] - order[b]);
  return Object.fromEntries(ids.map((id, position) => [id, position]));
}

/** Drops every entry not in `kept`; the earliest kept entry takes over from a dropped active one. */
function keepOnly(state: StreamState, kept: readonly StreamEntry[], layout: LayoutKey): StreamState {
  const activeKept = kept.some((entry) => entry.id === state.activeStreamId);
  const activeStreamId = activeKept ? state.activeStreamId : (kept[0]?.id ?? null);
  return {
    layout,
    streams: withActive(kept, activeStreamId),
    activeStreamId,
    streamOrder: compactOrder(state.streamOrder, kept),
  };
}

function add(state: StreamState, channel: ChannelInfo, id: string): StreamOutcome {
  const count = state.streams.length;
  if (count >= MAX_STREAMS) return { refusal: 'Maximum streams reached' };
  if (state.streams.some((entry) => entry.channel.id === channel.id)) return { refusal: 'Channel already in grid' };
  let layout: LayoutKey | undefined = state.layout;
  if (count >= LAYOUT_PRESETS[layout].maxStreams) {
    layout = nextLayout(layout);
    if (!layout) return { refusal: 'No larger layout available' };
  }
  const first = count === 0;
  return {
    state: {
      layout,
      streams: [...state.streams, { id, channel, isActive: first }],
      activeStreamId: first ? id : state.activeStreamId,
      streamOrder: { ...state.streamOrder, [id]: count },
    },
  };
}

function addMany(state: StreamState, entries: readonly { channel: ChannelInfo; id: string }[]): StreamOutcome {
  const refused: RefusedChannel[] = [];
  let next = state;
  for (const { channel, id } of entries) {
    const outcome = add(next, channel, id);
    if (outcome.refusal) refused.push({ channel, refusal: outcome.refusal });
    else next = outcome.state;
  }
  return { state: next, refused };
}

function swap(state: StreamState, idA: string, idB: string): StreamState {
  const { streamOrder } = state;
  if (idA === idB || !isPlaced(streamOrder, idA) || !isPlaced(streamOrder, idB)) return state;
  return { ...state, streamOrder: { ...streamOrder, [idA]: streamOrder[idB], [idB]: streamOrder[idA] } };
}

function replaceChannel(state: StreamState, id: string, channel: ChannelInfo): StreamOutcome {
  if (!isPlaced(state.streamOrder, id)) return { state };
  if (state.streams.some((entry) => entry.channel.id === channel.id)) return { refusal: 'Channel already in grid' };
  return { state: { ...state, streams: state.streams.map((entry) => (entry.id === id ? { ...entry, channel } : entry)) } };
}

/** The grid's state changes, free of side effects so that they can be tested without rendering. */
export function reduceStreams(state: StreamState, action: StreamAction): StreamOutcome {
  switch (action.type) {
    case 'add':
      return add(state, action.channel, action.id);
    case 'addMany':
      return addMany(state, action.entries);
    case 'remove': {
      if (!isPlaced(state.streamOrder, action.id)) return { state };
      const kept = state.streams.filter((entry) => entry.id !== action.id);
      return { state: keepOnly(state, kept, fittingLayout(kept.length)) };
    }
    case 'setActive':
      if (!isPlaced(state.streamOrder, action.id)) return { state };
      return { state: { ...state, activeStreamId: action.id, streams: withActive(state.streams, action.id) } };
    case 'swap':
      return { state: swap(state, action.idA, action.idB) };
    case 'setLayout': {
      const kept = state.streams.slice(0, LAYOUT_PRESETS[action.layout].maxStreams);
      return { state: keepOnly(state, kept, action.layout) };
    }
    case 'replaceChannel':
      return replaceChannel(state, action.id, action.channel);
  }
}

/** An entry's screen position; 0 for an id that has none. */
export function streamPosition(state: StreamState, id: string): number {
  return isPlaced(state.streamOrder, id) ? state.streamOrder[id] : 0;
}

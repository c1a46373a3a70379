import { createContext, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import type { ReactNode } from 'react';
import type { LayoutKey } from './layouts';
import { MAX_STREAMS } from './layouts';
import { useAuth } from '../../shell/auth/useAuth';
import { restoreGrid, saveGrid } from './savedGrid';
import { playSilentSound } from './silentSound';
import type { RefusedChannel, StreamAction, StreamOutcome, StreamState } from './streamReducer';
import { EMPTY_STREAM_STATE, reduceStreams, streamPosition } from './streamReducer';
import type { ChannelInfo, StreamEntry } from './streamTypes';

export interface StreamContextValue {
  layout: LayoutKey;
  streams: readonly StreamEntry[];
  activeStreamId: string | null;
  setLayout: (layout: LayoutKey) => void;
  addStream: (channel: ChannelInfo) => void;
  /** Adds the channels in turn; yields those the grid refused (no room, already in it), each with its reason. */
  addStreams: (channels: readonly ChannelInfo[]) => readonly RefusedChannel[];
  removeStream: (id: string) => void;
  setActiveStream: (id: string) => void;
  swapStreams: (idA: string, idB: string) => void;
  /** The tile shows `channel` in its place, keeping its position and sound. */
  replaceChannel: (id: string, channel: ChannelInfo) => void;
  getStreamOrder: (id: string) => number;
  isAtMaxCapacity: boolean;
}

export const StreamContext = createContext<StreamContextValue | null>(null);

/**
 * The grid's state for the whole page. It belongs to the signed-in Twitch user: it outlives a sign-out, is saved
 * at every change, and a sign-in (or a start) as a user it does not belong to brings back that user's saved grid.
 */
export function StreamProvider({ children }: { children: ReactNode }) {
  const userId = useAuth().user?.id ?? null;
  const [state, setState] = useState<StreamState>(EMPTY_STREAM_STATE);
  // Operations read the state as it stands when they are called, also twice within one event.
  const current = useRef(state);
  const owner = useRef<string | null>(null);

  // Before the first paint of the new user's view, so that it never shows the grid of the one before.
  useLayoutEffect(() => {
    if (userId === null || userId === owner.current) return;
    owner.current = userId;
    const restored = restoreGrid(userId);
    current.current = restored;
    setState(restored);
  }, [userId]);

  // At every change: the web view may lose what is written just before the app ends, so nothing waits to be saved.
  useEffect(() => {
    if (owner.current !== null) saveGrid(owner.current, state);
  }, [state]);

  // `accepted` runs for an action that changes the grid, before the new state is shown.
  const apply = useCallback((action: StreamAction, accepted?: () => void): StreamOutcome => {
    const outcome = reduceStreams(current.current, action);
    if (outcome.refusal) {
      console.warn(outcome.refusal);
      return outcome;
    }
    if (outcome.state !== current.current) {
      accepted?.();
      current.current = outcome.state;
      setState(outcome.state);
    }
    return outcome;
  }, []);

  const operations = useMemo(
    () => ({
      setLayout: (layout: LayoutKey) => void apply({ type: 'setLayout', layout }),
      // Only an add that goes through plays the sound, inside the user's action that asked for it.
      addStream: (channel: ChannelInfo) => void apply({ type: 'add', channel, id: crypto.randomUUID() }, playSilentSound),
      addStreams: (channels: readonly ChannelInfo[]) =>
        apply(
          { type: 'addMany', entries: channels.map((channel) => ({ channel, id: crypto.randomUUID() })) },
          playSilentSound,
        ).refused ?? [],
      removeStream: (id: string) => void apply({ type: 'remove', id }),
      setActiveStream: (id: string) => void apply({ type: 'setActive', id }),
      swapStreams: (idA: string, idB: string) => void apply({ type: 'swap', idA, idB }),
      replaceChannel: (id: string, channel: ChannelInfo) => void apply({ type: 'replaceChannel', id, channel }),
    }),
    [apply],
  );

  const value = useMemo<StreamContextValue>(
    () => ({
      layout: state.layout,
      streams: state.streams,
      activeStreamId: state.activeStreamId,
      ...operations,
      getStreamOrder: (id: string) => streamPosition(state, id),
      isAtMaxCapacity: state.streams.length >= MAX_STREAMS,
    }),
    [state, operations],
  );

  return <StreamContext value={value}>{children}</StreamContext>;
}

import { useEffect, useEffectEvent } from 'react';
import { useAuth } from '../../shell/auth/useAuth';
import { TwitchRequestError, helixJson } from '../../shell/twitch/helix';

export const LIVE_POLL_MS = 60_000;

/** Get Streams takes up to 100 `user_id`s; the grid holds far fewer tiles. */
const MAX_IDS = 100;

/** What Get Streams last said of a channel: its stream, or `null` when it left the channel out (offline). */
export type LiveReport = { viewerCount: number; startedAt: string } | null;

interface StreamsReply {
  data?: { user_id?: unknown; viewer_count?: unknown; started_at?: unknown }[];
}

interface Watcher {
  channelId: string;
  token: () => string | null;
  onReport: (report: LiveReport) => void;
}

function readReply(reply: StreamsReply): Map<string, LiveReport> {
  const found = new Map<string, LiveReport>();
  for (const stream of Array.isArray(reply.data) ? reply.data : []) {
    const { user_id: id, viewer_count: viewerCount, started_at: startedAt } = stream ?? {};
    if (typeof id === 'string' && typeof viewerCount === 'number' && typeof startedAt === 'string') {
      found.set(id, { viewerCount, startedAt });
    }
  }
  return found;
}

/**
 * Which of the grid's channels are live, for all tiles in one Get Streams request: once a minute, and soon after a
 * tile joins (tiles that join together share that request). A channel the answer leaves out is offline. A refused
 * request changes nothing; the poll runs only while some tile watches.
 */
export class LiveStreams {
  #watchers = new Set<Watcher>();
  #timer: ReturnType<typeof setInterval> | null = null;
  #soon: ReturnType<typeof setTimeout> | null = null;
  #controller = new AbortController();

  /** Reports to `onReport` after each answer until the returned stop. `token` is read at each request. */
  watch(channelId: string, token: () => string | null, onReport: (report: LiveReport) => void): () => void {
    const watcher = { channelId, token, onReport };
    this.#watchers.add(watcher);
    this.#timer ??= setInterval(() => void this.#poll(), LIVE_POLL_MS);
    this.#soon ??= setTimeout(() => {
      this.#soon = null;
      void this.#poll();
    }, 0);
    return () => {
      this.#watchers.delete(watcher);
      if (this.#watchers.size > 0) return;
      if (this.#timer !== null) clearInterval(this.#timer);
      if (this.#soon !== null) clearTimeout(this.#soon);
      this.#timer = null;
      this.#soon = null;
      // Answers still on their way belong to tiles that are gone.
      this.#controller.abort();
      this.#controller = new AbortController();
    };
  }

  async #poll(): Promise<void> {
    const watchers = [...this.#watchers];
    const accessToken = watchers.map((w) => w.token()).find((t) => t);
    if (!accessToken) return;
    const ids = [...new Set(watchers.map((w) => w.channelId))].slice(0, MAX_IDS);
    const { signal } = this.#controller;
    try {
      const reply = await helixJson<StreamsReply>('/helix/streams', accessToken, {
        query: { user_id: ids, first: MAX_IDS },
        signal,
      });
      if (signal.aborted) return;
      const found = readReply(reply);
      for (const watcher of watchers) {
        if (this.#watchers.has(watcher)) watcher.onReport(found.get(watcher.channelId) ?? null);
      }
    } catch (error) {
      // A refusal leaves every tile as it was; it is tried again on schedule.
      if (!signal.aborted && !(error instanceof TwitchRequestError)) console.error('Failed to fetch stream info:', error);
    }
  }
}

const shared = new LiveStreams();

/** Hands `onReport` every report on the channel while the component lives, from the grid's one poll. */
export function useLiveReports(channelId: string, onReport: (report: LiveReport) => void): void {
  const { accessToken } = useAuth();
  const currentToken = useEffectEvent(() => accessToken);
  const report = useEffectEvent(onReport);
  useEffect(() => shared.watch(channelId, () => currentToken(), (r) => report(r)), [channelId]);
}

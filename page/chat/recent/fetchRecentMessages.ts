import { RECENT_MESSAGES_BASE } from '../../shell/settings/recentMessagesSetting';
import type { ChatMessage } from '../client/chatTypes';
import { readRecentLines } from './recentLines';
/** The most messages asked for: a screenful and more, without keeping the panel's history from the live chat. */
export const RECENT_MESSAGES_LIMIT = 100;
/** Longer than this without an answer, the chat opens without its history. */
export const RECENT_MESSAGES_TIMEOUT_MS = 3000;

/**
 * The channel's last messages from the recent-messages service, oldest first. The service answers
 * `{messages: [IRC lines], error, error_code}`; any failure, an answer of another shape or no answer within
 * `RECENT_MESSAGES_TIMEOUT_MS` is thrown.
 */
export async function fetchRecentMessages(login: string, broadcasterId: string, signal?: AbortSignal): Promise<ChatMessage[]> {
  if (!/^[a-z0-9_]{1,25}$/i.test(login)) throw new Error(`Not a channel login: ${JSON.stringify(login)}`);
  const url = `${RECENT_MESSAGES_BASE}/api/v2/recent-messages/${encodeURIComponent(login.toLowerCase())}?limit=${RECENT_MESSAGES_LIMIT}`;
  const stop = new AbortController();
  const timer = setTimeout(() => stop.abort(new Error('Recent messages gave no answer within 3 s')), RECENT_MESSAGES_TIMEOUT_MS);
  const forward = () => stop.abort(signal?.reason);
  signal?.addEventListener('abort', forward, { once: true });
  let body: { messages?: unknown } | null;
  try {
    const response = await fetch(url, { signal: stop.signal, credentials: 'omit' });
    if (!response.ok) throw new Error(`Recent messages answered ${response.status}`);
    body = (await response.json()) as { messages?: unknown } | null;
  } finally {
    clearTimeout(timer);
    signal?.removeEventListener('abort', forward);
  }
  if (!body || !Array.isArray(body.messages)) throw new Error('Recent messages answered without a list of messages');
  return readRecentLines(body.messages.slice(-RECENT_MESSAGES_LIMIT), broadcasterId);
}

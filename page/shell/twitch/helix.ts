import { TWITCH_API_BASE, TWITCH_CLIENT_ID } from './endpoints';
import { helixLimiter } from './helixLimiter';

/** A Twitch reply with a status outside 200-299. */
export class TwitchRequestError extends Error {
  readonly status: number;
  /** The reply body as text, for callers that report Twitch's own `message`. */
  readonly body: string;

  /** The reply's headers, for the rate limit's reset. */
  readonly headers: Headers;

  constructor(method: string, path: string, status: number, body: string, headers: Headers = new Headers()) {
    super(`${method} ${path} failed with status ${status}`);
    this.name = 'TwitchRequestError';
    this.status = status;
    this.body = body;
    this.headers = headers;
  }

  /** Twitch's `message` field of a JSON error reply, if there is one. */
  get twitchMessage(): string | undefined {
    try {
      const parsed: unknown = JSON.parse(this.body);
      if (parsed && typeof parsed === 'object' && typeof (parsed as { message?: unknown }).message === 'string') {
        return (parsed as { message: string }).message;
      }
    } catch {
      // Not JSON: there is no message to report.
    }
    return undefined;
  }
}

export type QueryValue = string | number | boolean | readonly (string | number)[] | undefined;

export interface HelixOptions {
  method?: 'GET' | 'POST' | 'PATCH' | 'DELETE';
  /** Query parameters; an array repeats the name, `undefined` leaves it out. */
  query?: Record<string, QueryValue>;
  /** Sent as a JSON body. */
  json?: unknown;
  signal?: AbortSignal;
  /**
   * Whether a 401 renews the token and retries once (the default). The session turns it off for its own check of
   * a token, where a 401 is the answer it wants to see.
   */
  renew?: boolean;
}

/** Who hands out a fresh access token when Helix rejects one: the session. */
export interface TokenRenewer {
  /** Yields the token to retry with after `rejected` got a 401, or null when there is none to try. */
  renew(rejected: string): Promise<string | null>;
}

let renewer: TokenRenewer | null = null;

/** Installs the page's token renewer; the returned function removes it again. */
export function setTokenRenewer(next: TokenRenewer): () => void {
  renewer = next;
  return () => {
    if (renewer === next) renewer = null;
  };
}

function helixUrl(path: string, query: HelixOptions['query']): string {
  const url = new URL(TWITCH_API_BASE + path);
  for (const [name, value] of Object.entries(query ?? {})) {
    if (value === undefined) continue;
    const values = Array.isArray(value) ? value : [value];
    for (const item of values) url.searchParams.append(name, String(item));
  }
  return url.toString();
}

async function sendHelix(path: string, accessToken: string, options: HelixOptions): Promise<Response> {
  const method = options.method ?? 'GET';
  const headers: Record<string, string> = {
    Authorization: `Bearer ${accessToken}`,
    'Client-Id': TWITCH_CLIENT_ID,
  };
  let body: string | undefined;
  if (options.json !== undefined) {
    headers['Content-Type'] = 'application/json';
    body = JSON.stringify(options.json);
  }
  const url = helixUrl(path, options.query);
  const response = await helixLimiter.send(() => fetch(url, { method, headers, body, signal: options.signal }), options.signal);
  if (!response.ok) {
    const text = await response.text().catch(() => '');
    throw new TwitchRequestError(method, path, response.status, text, response.headers);
  }
  return response;
}

/**
 * One Helix request with the session's token, under the page's rate limit. Resolves with the reply (body unread)
 * when its status is 2xx and rejects with a `TwitchRequestError` otherwise (a 429 only once the limiter gave up).
 * A 401 (an expired token, mostly) asks the session for a renewed token and sends the request once more with it.
 */
export async function helixRequest(path: string, accessToken: string, options: HelixOptions = {}): Promise<Response> {
  try {
    return await sendHelix(path, accessToken, options);
  } catch (error) {
    if (!(error instanceof TwitchRequestError) || error.status !== 401 || options.renew === false || !renewer) {
      throw error;
    }
    const renewed = await renewer.renew(accessToken);
    if (renewed === null) throw error;
    return sendHelix(path, renewed, options);
  }
}

/** A Helix request whose reply is JSON. */
export async function helixJson<T>(path: string, accessToken: string, options: HelixOptions = {}): Promise<T> {
  const response = await helixRequest(path, accessToken, options);
  return (await response.json()) as T;
}

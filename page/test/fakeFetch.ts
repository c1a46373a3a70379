import { vi } from 'vitest';

/** One request as the page sent it. */
export interface SentRequest {
  method: string;
  url: URL;
  /** Path without the base, e.g. "/oauth2/token". */
  path: string;
  headers: Record<string, string>;
  /** Form fields of identity requests. */
  form: URLSearchParams;
  /** Raw body text of other requests. */
  body: string | undefined;
  /** The token of the Authorization header (Bearer for Helix, OAuth for validation), if any. */
  token: string | undefined;
  /** The request's abort signal, if it has one. */
  signal: AbortSignal | undefined;
  /** Clock reading when the request went out. */
  at: number;
}

export type Route = (request: SentRequest) => Response | Promise<Response>;

export function json(body: unknown, status = 200): Response {
  return new Response(JSON.stringify(body), { status, headers: { 'Content-Type': 'application/json' } });
}

/** Replaces fetch; `route` answers each request, and every request is recorded in order. */
export function installFetch(route: Route): SentRequest[] {
  const sent: SentRequest[] = [];
  vi.stubGlobal('fetch', async (input: string | URL, init: RequestInit = {}) => {
    const url = new URL(String(input));
    const headers = Object.fromEntries(new Headers(init.headers).entries());
    const raw = init.body instanceof URLSearchParams ? init.body.toString() : (init.body as string | undefined);
    const request: SentRequest = {
      method: init.method ?? 'GET',
      url,
      path: url.pathname,
      headers,
      form: new URLSearchParams(init.body instanceof URLSearchParams ? raw : ''),
      body: raw,
      token: headers.authorization?.replace(/^(Bearer|OAuth) /, ''),
      signal: init.signal ?? undefined,
      at: Date.now(),
    };
    sent.push(request);
    return route(request);
  });
  return sent;
}

import { STATUS_CODES } from 'node:http';

const MAX_BODY_BYTES = 1024 * 1024;

/** A failure that maps to one HTTP reply; thrown by handlers and by control calls. */
export class HttpError extends Error {
  /** @param {number} status @param {object} body @param {Record<string, string>} [headers] */
  constructor(status, body, headers = {}) {
    super(body.message ?? body.error ?? STATUS_CODES[status]);
    this.status = status;
    this.body = body;
    this.headers = headers;
  }
}

/** Helix's error shape: {"error":"Unauthorized","status":401,"message":"..."}. */
export const helixError = (status, message, headers) =>
  new HttpError(status, { error: STATUS_CODES[status] ?? 'Error', status, message }, headers);

/** The identity service's error shape: {"status":400,"message":"..."}. */
export const oauthError = (status, message) => new HttpError(status, { status, message });

/** Control calls fail with plain {error} bodies. */
export const controlError = (message, status = 400) => new HttpError(status, { error: message });

/** @param {import('node:http').IncomingMessage} req @returns {Promise<Buffer>} */
export function readBody(req) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    let size = 0;
    req.on('data', (chunk) => {
      size += chunk.length;
      if (size > MAX_BODY_BYTES) {
        reject(helixError(413, `Request body larger than ${MAX_BODY_BYTES} bytes`));
        req.resume();
        return;
      }
      chunks.push(chunk);
    });
    req.on('end', () => resolve(Buffer.concat(chunks)));
    req.on('error', reject);
  });
}

/** Repeated keys become arrays, single keys stay strings. @param {URLSearchParams} params */
export function paramsToObject(params) {
  const out = {};
  for (const [key, value] of params) {
    if (!(key in out)) out[key] = value;
    else if (Array.isArray(out[key])) out[key].push(value);
    else out[key] = [out[key], value];
  }
  return out;
}

const mediaType = (headers) => String(headers['content-type'] ?? '').split(';')[0].trim().toLowerCase();

/** Best-effort decoding for the request log; never throws. */
export function decodeBodyForLog(headers, raw) {
  if (raw.length === 0) return null;
  const text = raw.toString('utf8');
  const type = mediaType(headers);
  if (type === 'application/x-www-form-urlencoded') return paramsToObject(new URLSearchParams(text));
  try {
    return JSON.parse(text);
  } catch {
    return text;
  }
}

/**
 * Strict JSON body for Helix writes.
 * @param {(status: number, message: string) => HttpError} fail
 */
export function parseJsonBody(headers, raw, fail = helixError) {
  if (mediaType(headers) !== 'application/json') throw fail(400, 'Content-Type must be application/json');
  let value;
  try {
    value = JSON.parse(raw.toString('utf8'));
  } catch (err) {
    throw fail(400, `Malformed JSON body: ${err.message}`);
  }
  if (value === null || typeof value !== 'object' || Array.isArray(value)) throw fail(400, 'JSON body must be an object');
  return value;
}

/** Identity endpoints take form bodies; like Twitch they also read the query string. */
export function parseFormBody(headers, raw, query) {
  const params = paramsToObject(query);
  if (raw.length === 0) return params;
  if (mediaType(headers) !== 'application/x-www-form-urlencoded') {
    throw oauthError(400, 'Content-Type must be application/x-www-form-urlencoded');
  }
  return { ...params, ...paramsToObject(new URLSearchParams(raw.toString('utf8'))) };
}

const PREFLIGHT_HEADERS = 'Authorization, Client-Id, Content-Type';
const PREFLIGHT_METHODS = 'GET, POST, PUT, PATCH, DELETE, OPTIONS';
// A page on another origin may read Helix's rate-limit headers only when they are exposed to it.
const EXPOSED_HEADERS = 'Ratelimit-Limit, Ratelimit-Remaining, Ratelimit-Reset';

/** Reflects the caller's origin; the server only listens on loopback. @returns {boolean} whether this was a preflight that is now answered */
export function applyCors(req, res) {
  const origin = req.headers.origin;
  if (origin) {
    res.setHeader('Access-Control-Allow-Origin', origin);
    res.setHeader('Access-Control-Expose-Headers', EXPOSED_HEADERS);
    res.setHeader('Vary', 'Origin');
  }
  if (req.method !== 'OPTIONS' || !req.headers['access-control-request-method']) return false;
  res.writeHead(204, {
    'Access-Control-Allow-Methods': PREFLIGHT_METHODS,
    'Access-Control-Allow-Headers': req.headers['access-control-request-headers'] || PREFLIGHT_HEADERS,
    'Access-Control-Max-Age': '600',
  });
  res.end();
  return true;
}

/**
 * The answer to a report the fake's own player sends: an empty 200 with its length, not a 204. WebKit's HTTP stack
 * reads a reply with neither a length nor chunks as ended by the connection's close and drops the connection after
 * it, so each 204 would cost the players a connection, as a CDN's kept-alive ones never do.
 */
export const emptyReply = () => ({ status: 200, headers: { 'Content-Length': '0' } });

/**
 * What handlers return.
 * @typedef {{status?: number, json?: unknown, text?: string, bytes?: Buffer, contentType?: string, headers?: Record<string, string>}} Reply
 */

/** @param {import('node:http').ServerResponse} res @param {Reply} reply */
export function writeReply(res, reply) {
  const status = reply.status ?? 200;
  const headers = { ...reply.headers };
  let payload;
  if (reply.json !== undefined) {
    payload = Buffer.from(JSON.stringify(reply.json));
    headers['Content-Type'] = 'application/json; charset=utf-8';
  } else if (reply.text !== undefined) {
    payload = Buffer.from(reply.text);
    headers['Content-Type'] = reply.contentType ?? 'text/plain; charset=utf-8';
  } else if (reply.bytes !== undefined) {
    payload = reply.bytes;
    headers['Content-Type'] = reply.contentType ?? 'application/octet-stream';
  }
  if (payload) headers['Content-Length'] = String(payload.length);
  res.writeHead(status, headers);
  res.end(payload);
}

/** @param {HttpError} err @returns {Reply} */
export const errorReply = (err) => ({ status: err.status, json: err.body, headers: err.headers });

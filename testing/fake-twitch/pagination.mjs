import { helixError } from './http-io.mjs';

/** Reads `first`: absent gives the default; anything but an integer in 1..max is refused like Helix does. */
export function parseFirst(query, fallback, max) {
  const raw = query.get('first');
  if (raw === null) return fallback;
  const value = Number(raw);
  if (!/^\d+$/.test(raw) || value < 1 || value > max) {
    throw helixError(400, `The parameter "first" was malformed: the value must be an integer between 1 and ${max}`);
  }
  return value;
}

/** An opaque Helix-like cursor that carries one whole number (an offset or a page). */
export const encodeCursor = (position) => Buffer.from(JSON.stringify({ o: position })).toString('base64url');

/** The number an `encodeCursor` cursor carries, at least `min`; anything else is refused like Helix does. */
export function decodeCursor(cursor, min = 0) {
  try {
    const { o } = JSON.parse(Buffer.from(cursor, 'base64url').toString('utf8'));
    if (Number.isInteger(o) && o >= min) return o;
  } catch {
    // Falls through to the refusal below.
  }
  throw helixError(400, 'Invalid cursor');
}

/**
 * One page of items with an opaque cursor; `pagination` is empty on the last page, as on Helix.
 * @template T @param {T[]} items @returns {{data: T[], pagination: {cursor?: string}}}
 */
export function paginate(items, query, { fallback, max }) {
  const first = parseFirst(query, fallback, max);
  const after = query.get('after');
  const offset = after ? decodeCursor(after) : 0;
  const data = items.slice(offset, offset + first);
  const next = offset + data.length;
  return { data, pagination: next < items.length ? { cursor: encodeCursor(next) } : {} };
}

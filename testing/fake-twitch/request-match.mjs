import { controlError } from './http-io.mjs';

/**
 * A request pattern, usable over the HTTP control API (plain JSON) and in-process.
 * @typedef {object} MatchSpec
 * @property {string} [method]  exact method; "*" or absent means any method but OPTIONS
 * @property {string | RegExp} [path]  exact path, a glob where "*" matches any characters, or a RegExp
 * @property {Record<string, string | string[]>} [query]  each listed parameter must match
 * @property {Record<string, string>} [headers]  each listed header (any case) must equal the value
 * @property {object} [body]  a subset the decoded body must contain
 */

/** @param {string} glob */
export function globToRegExp(glob) {
  const source = glob.split('*').map((part) => part.replace(/[.+?^${}()|[\]\\]/g, '\\$&')).join('.*');
  return new RegExp(`^${source}$`);
}

function containsSubset(actual, expected) {
  if (expected === null || typeof expected !== 'object') return actual === expected;
  if (actual === null || typeof actual !== 'object') return false;
  if (Array.isArray(expected)) {
    return Array.isArray(actual) && actual.length === expected.length && expected.every((v, i) => containsSubset(actual[i], v));
  }
  return Object.entries(expected).every(([key, value]) => containsSubset(actual[key], value));
}

function queryMatches(actual, expected) {
  if (Array.isArray(expected)) return containsSubset([].concat(actual ?? []), expected);
  return Array.isArray(actual) ? actual.includes(expected) : actual === expected;
}

/**
 * @param {MatchSpec | ((entry: object) => boolean) | undefined} spec
 * @returns {(entry: {method: string, path: string, query: object, headers: object, body: unknown}) => boolean}
 */
export function compileMatch(spec) {
  if (spec === undefined || spec === null) return (entry) => entry.method !== 'OPTIONS';
  if (typeof spec === 'function') return spec;
  if (typeof spec !== 'object') throw controlError('a request pattern must be an object');
  const method = spec.method && spec.method !== '*' ? String(spec.method).toUpperCase() : null;
  let path = null;
  if (spec.path instanceof RegExp) path = spec.path;
  else if (spec.path !== undefined) path = globToRegExp(String(spec.path));
  const headers = Object.entries(spec.headers ?? {}).map(([k, v]) => [k.toLowerCase(), String(v)]);
  return (entry) =>
    (method ? entry.method === method : entry.method !== 'OPTIONS') &&
    (!path || path.test(entry.path)) &&
    Object.entries(spec.query ?? {}).every(([key, value]) => queryMatches(entry.query[key], value)) &&
    headers.every(([key, value]) => entry.headers[key] === value) &&
    (spec.body === undefined || containsSubset(entry.body, spec.body));
}

/** What completion offers in one panel: the emote codes usable there, and the names seen in its chat, newest first. */
export interface CompletionSource {
  emotes: readonly string[];
  names: readonly string[];
}

export const NO_COMPLETIONS: CompletionSource = { emotes: [], names: [] };

/** The list under `:` or `@` holds at most this many. */
export const MAX_LISTED = 8;

/** The input after a completion: its text and where the caret goes. */
export interface Edit {
  text: string;
  caret: number;
}

/** The word the caret is in or just after: from the space before it to the space after it. */
export function wordAt(text: string, caret: number): { start: number; end: number; prefix: string } {
  let start = caret;
  while (start > 0 && !/\s/.test(text[start - 1])) start -= 1;
  let end = caret;
  while (end < text.length && !/\s/.test(text[end])) end += 1;
  return { start, end, prefix: text.slice(start, caret) };
}

/**
 * Puts `value` in place of the text from `start` to `end`, followed by one space, and the caret after that space:
 * never inside a word, ready for the next one.
 */
export function replaceWord(text: string, start: number, end: number, value: string): Edit {
  const rest = text.slice(end);
  const spaced = rest.startsWith(' ') ? rest : ` ${rest}`;
  return { text: text.slice(0, start) + value + spaced, caret: start + value.length + 1 };
}

const startsWith = (candidate: string, prefix: string) => candidate.toLowerCase().startsWith(prefix.toLowerCase());
const unique = (values: readonly string[]) => [...new Set(values)];
// The closest completion first: the shortest code that starts with what was typed.
const shortestFirst = (a: string, b: string) => a.length - b.length || a.localeCompare(b);

/**
 * What Tab offers for the word before the caret: emote codes that start with it (case aside), shortest first, then
 * the names seen in chat that start with it (newest first). A word starting with `@` offers names only, as mentions.
 */
export function tabMatches(prefix: string, source: CompletionSource): string[] {
  if (prefix === '' || prefix === '@') return [];
  if (prefix.startsWith('@')) return unique(source.names.filter((n) => startsWith(n, prefix.slice(1))).map((n) => `@${n}`));
  const emotes = source.emotes.filter((code) => startsWith(code, prefix)).sort(shortestFirst);
  return unique([...emotes, ...source.names.filter((n) => startsWith(n, prefix))]);
}

/** What the small list shows: for `:` and two or more letters, emote codes; for `@` and a letter, names. */
export type ListQuery = { kind: 'emote' | 'name'; start: number; end: number; query: string };

export function listQuery(text: string, caret: number): ListQuery | null {
  const { start, end, prefix } = wordAt(text, caret);
  if (/^:[^:\s]{2,}$/.test(prefix)) return { kind: 'emote', start, end, query: prefix.slice(1) };
  if (/^@\S+$/.test(prefix)) return { kind: 'name', start, end, query: prefix.slice(1) };
  return null;
}

/** The list's entries (what each inserts): codes that start with the query, shortest first, then those that hold it. */
export function listMatches(query: ListQuery, source: CompletionSource): string[] {
  if (query.kind === 'name') return unique(source.names.filter((n) => startsWith(n, query.query))).slice(0, MAX_LISTED).map((n) => `@${n}`);
  const lower = query.query.toLowerCase();
  const first = source.emotes.filter((code) => startsWith(code, lower)).sort(shortestFirst);
  const inside = source.emotes.filter((code) => !startsWith(code, lower) && code.toLowerCase().includes(lower));
  return unique([...first, ...inside]).slice(0, MAX_LISTED);
}

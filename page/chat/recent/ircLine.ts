/** One line of Twitch's chat in its IRC form: tags, the sender's prefix, the command and its parameters. */
export interface IrcLine {
  tags: ReadonlyMap<string, string>;
  /** The nick of a `nick!user@host` prefix, or the server's name; '' without a prefix. */
  nick: string;
  command: string;
  /** The middle parameters and the trailing one, in order. */
  params: string[];
}

const ESCAPES: Record<string, string> = { ':': ';', s: ' ', '\\': '\\', r: '\r', n: '\n' };

/**
 * A tag value as the format escapes it: "\:" is ";", "\s" a space, "\\" a backslash, "\r" and "\n" the line
 * breaks; a backslash before any other character stands for that character, and one at the end for nothing.
 */
export function unescapeTagValue(value: string): string {
  return value.replace(/\\(.?)/gs, (_match, next: string) => ESCAPES[next] ?? next);
}

/** Parses one line; null when it is not a line of this form (no command, a tag block without an end...). */
export function parseIrcLine(line: string): IrcLine | null {
  let rest = line.replace(/\r?\n$/, '');
  const tags = new Map<string, string>();
  if (rest.startsWith('@')) {
    const end = rest.indexOf(' ');
    if (end < 0) return null;
    for (const tag of rest.slice(1, end).split(';')) {
      if (tag === '') continue;
      const equals = tag.indexOf('=');
      const key = equals < 0 ? tag : tag.slice(0, equals);
      if (key === '') return null;
      tags.set(key, equals < 0 ? '' : unescapeTagValue(tag.slice(equals + 1)));
    }
    rest = rest.slice(end + 1).trimStart();
  }
  let nick = '';
  if (rest.startsWith(':')) {
    const end = rest.indexOf(' ');
    if (end < 0) return null;
    const prefix = rest.slice(1, end);
    nick = prefix.split('!')[0];
    rest = rest.slice(end + 1).trimStart();
  }
  const trailingAt = rest.indexOf(' :');
  const head = trailingAt < 0 ? rest : rest.slice(0, trailingAt);
  const [command, ...middle] = head.split(' ').filter((part) => part !== '');
  if (!command || !/^[A-Za-z]+$|^\d{3}$/.test(command)) return null;
  const params = trailingAt < 0 ? middle : [...middle, rest.slice(trailingAt + 2)];
  return { tags, nick, command: command.toUpperCase(), params };
}

/**
 * The messages between the page and a player frame, a document of its own origin that runs Twitch's embed script
 * so that no Twitch code runs in the page. Each side accepts a message only from the other's exact origin and
 * window, and everything received is checked here before it is used.
 */

/** Where the page runs (the host's page server) and where the player frames come from (its second listener). */
export const PAGE_ORIGIN = import.meta.env.TESSELLON_PAGE_ORIGIN;
export const PLAYER_FRAME_ORIGIN = import.meta.env.TESSELLON_PLAYER_FRAME_ORIGIN;

/** Player methods that take an argument and answer nothing, with the check their argument must pass. */
const COMMANDS = {
  play: (args: unknown[]) => args.length === 0,
  pause: (args: unknown[]) => args.length === 0,
  setMuted: (args: unknown[]) => args.length === 1 && typeof args[0] === 'boolean',
  setVolume: (args: unknown[]) => args.length === 1 && isFraction(args[0]),
  setQuality: (args: unknown[]) => args.length === 1 && isShortText(args[0]),
  setChannel: (args: unknown[]) => args.length === 1 && isLogin(args[0]),
} as const;

/** Player methods whose answer the page asks for. */
const QUERIES = [
  'getMuted',
  'getVolume',
  'getQuality',
  'getQualities',
  'getChannel',
  'isPaused',
  'getEnded',
  'getPlaybackStats',
] as const;

/** The player's events, as Twitch documents them. */
export const PLAYER_EVENTS = ['READY', 'PLAY', 'PLAYING', 'PAUSE', 'ENDED', 'ONLINE', 'OFFLINE', 'PLAYBACK_BLOCKED'] as const;

export type PlayerCommand = keyof typeof COMMANDS;
export type PlayerQuery = (typeof QUERIES)[number];
export type PlayerEvent = (typeof PLAYER_EVENTS)[number];

/** What the page tells a frame. The frame holds one player; `create` builds it, `destroy` ends it. */
export type PageMessage =
  | { type: 'create'; channel: string }
  | { type: 'call'; method: PlayerCommand; args: unknown[] }
  | { type: 'ask'; id: number; method: PlayerQuery }
  | { type: 'destroy' };

/**
 * What a frame tells the page: first, once its document runs, `hello` with the launch key of its address; then the
 * player's events and the answers to its questions.
 */
export type FrameMessage =
  | { type: 'hello'; launch: string }
  | { type: 'event'; name: PlayerEvent }
  | { type: 'answer'; id: number; value: unknown };

function isFraction(value: unknown): boolean {
  return typeof value === 'number' && Number.isFinite(value) && value >= 0 && value <= 1;
}

function isShortText(value: unknown): boolean {
  return typeof value === 'string' && value.length > 0 && value.length <= 64;
}

/** A Twitch login: 1 to 25 letters, digits and underscores. */
export function isLogin(value: unknown): value is string {
  return typeof value === 'string' && /^[A-Za-z0-9_]{1,25}$/.test(value);
}

function isId(value: unknown): value is number {
  return typeof value === 'number' && Number.isSafeInteger(value) && value >= 0;
}

function fields(data: unknown): Record<string, unknown> | null {
  return typeof data === 'object' && data !== null && !Array.isArray(data) ? (data as Record<string, unknown>) : null;
}

/** A message from the page as the frame may act on it, or null. */
export function readPageMessage(data: unknown): PageMessage | null {
  const message = fields(data);
  if (!message) return null;
  switch (message.type) {
    case 'create':
      return isLogin(message.channel) ? { type: 'create', channel: message.channel } : null;
    case 'call': {
      const { method, args } = message;
      if (typeof method !== 'string' || !Object.hasOwn(COMMANDS, method) || !Array.isArray(args)) return null;
      return COMMANDS[method as PlayerCommand](args) ? { type: 'call', method: method as PlayerCommand, args } : null;
    }
    case 'ask':
      return isId(message.id) && (QUERIES as readonly unknown[]).includes(message.method)
        ? { type: 'ask', id: message.id, method: message.method as PlayerQuery }
        : null;
    case 'destroy':
      return { type: 'destroy' };
    default:
      return null;
  }
}

/** A message from a frame as the page may act on it, or null. Answers are plain data: cloned, never code. */
export function readFrameMessage(data: unknown): FrameMessage | null {
  const message = fields(data);
  if (!message) return null;
  if (message.type === 'event')
    return (PLAYER_EVENTS as readonly unknown[]).includes(message.name)
      ? { type: 'event', name: message.name as PlayerEvent }
      : null;
  if (message.type === 'answer' && isId(message.id)) return { type: 'answer', id: message.id, value: message.value };
  if (message.type === 'hello' && typeof message.launch === 'string' && message.launch.length <= 128)
    return { type: 'hello', launch: message.launch };
  return null;
}

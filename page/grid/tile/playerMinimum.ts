import { LAYOUT_PRESETS, type LayoutKey } from '../state/layouts';

/** Twitch starts an embedded player by itself only when it is displayed and at least this size. */
export const PLAYER_MIN_SIZE = { width: 400, height: 300 } as const;

/** The player's share of the tile's width while the chat sits beside it. */
export const PLAYER_SHARE = 0.7;

/** Below this width a chat column cannot be read: its lines are a word each and its send form does not fit. */
export const CHAT_MIN_WIDTH = 200;

/**
 * Whether the chat column gives way to the player: whenever the column beside the player would be narrower than
 * `CHAT_MIN_WIDTH`. That also covers every body whose player beside the chat would be under Twitch's minimum width
 * (0.7 × 571 < 400 while 0.3 × 571 < 200); the player then has the whole width, and a click opens the chat over it.
 */
export function chatFolds(bodyWidth: number): boolean {
  return bodyWidth * (1 - PLAYER_SHARE) < CHAT_MIN_WIDTH;
}

/** Layouts of three rows: their tiles thin the header and the grid tightens its gaps to give the players height. */
export function isDenseLayout(layout: LayoutKey): boolean {
  return LAYOUT_PRESETS[layout].rows >= 3;
}

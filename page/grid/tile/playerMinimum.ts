import { LAYOUT_PRESETS, type LayoutKey } from '../state/layouts';

/** Twitch starts an embedded player by itself only when it is displayed and at least this size. */
export const PLAYER_MIN_SIZE = { width: 400, height: 300 } as const;

/** The player's share of the tile's width while the chat sits beside it. */
export const PLAYER_SHARE = 0.7;

/**
 * Whether the chat column gives way to the player: only when the player beside it would be narrower than the
 * minimum and the whole body could hold a player of the minimum size. A body too small either way keeps the chat
 * beside the player, whose tile then offers a click to play.
 */
export function chatFolds(bodyWidth: number, bodyHeight: number): boolean {
  return (
    bodyWidth * PLAYER_SHARE < PLAYER_MIN_SIZE.width &&
    bodyWidth >= PLAYER_MIN_SIZE.width &&
    bodyHeight >= PLAYER_MIN_SIZE.height
  );
}

/** Layouts of three rows: their tiles thin the header and the grid tightens its gaps to give the players height. */
export function isDenseLayout(layout: LayoutKey): boolean {
  return LAYOUT_PRESETS[layout].rows >= 3;
}

import { PLAYER_FRAME_ORIGIN } from './playerFrameProtocol';

/**
 * Where this launch's player frames come from. The host tells the page (the global `tessellonPlayerFrame`, set before
 * any of the page's scripts runs): the frame document's address, whose `launch` key the frame hands back in its first
 * message, so that only our own frame server's document can speak for a player; or no address when another program
 * holds the frames' port, and then no player may start. Outside the host (the page in a browser) the frames come
 * from their origin without a key.
 */
export type PlayerFrameSource = { available: true; address: string; launch: string } | { available: false };

declare global {
  interface Window {
    tessellonPlayerFrame?: { address: string | null };
  }
}

export const PLAYERS_CANNOT_START = `Players can't start: another program is using port ${new URL(PLAYER_FRAME_ORIGIN).port}`;

export function playerFrameSource(): PlayerFrameSource {
  const told = window.tessellonPlayerFrame;
  if (!told) return { available: true, address: `${PLAYER_FRAME_ORIGIN}/`, launch: '' };
  if (typeof told.address !== 'string') return { available: false };
  let address: URL;
  try {
    address = new URL(told.address);
  } catch {
    return { available: false };
  }
  // Only the frames' own origin may run a player.
  if (address.origin !== PLAYER_FRAME_ORIGIN) return { available: false };
  return { available: true, address: address.href, launch: address.searchParams.get('launch') ?? '' };
}

import { useEffect, useState } from 'react';
import { TimedChatHold, type HoldRelease } from './TimedChatHold';

/**
 * Puts a panel's hold between the chat client and its list: `release` (stable for the panel's life) gets messages
 * in arrival order once they are due, `holdMs` after they came.
 */
export function useChatHold(release: HoldRelease, holdMs: number, viewerId: string | null): TimedChatHold {
  const [hold] = useState(() => new TimedChatHold(release));
  useEffect(() => hold.setViewer(viewerId), [hold, viewerId]);
  useEffect(() => hold.setHold(holdMs), [hold, holdMs]);
  useEffect(() => () => hold.reset(), [hold]);
  return hold;
}

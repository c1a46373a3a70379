import { memo } from 'react';
import type { ChatSettings } from '../client/chatSettings';
import { modeChips } from './chatModes';

/** The channel's active chat modes as compact chips over the send form; nothing while all are off. */
export const ChatModeChips = memo(function ChatModeChips({ settings }: { settings: ChatSettings | null }) {
  const chips = modeChips(settings);
  if (chips.length === 0) return null;
  return (
    <ul className="chat-modes" aria-label="Chat modes">
      {chips.map((chip) => (
        <li key={chip.key} className="chat-modes__chip" title={chip.title}>
          {chip.label}
        </li>
      ))}
    </ul>
  );
});

import { memo } from 'react';
import type { ChatFragment, ChatMessage } from '../client/chatTypes';
import { emoteImageUrl } from '../emotes/emoteImages';

export interface ChatMessageLineProps {
  message: ChatMessage;
  compact: boolean;
}

/** One chat message. Its text is data: it reaches the page only as text nodes and escaped attribute values. */
export const ChatMessageLine = memo(function ChatMessageLine({ message, compact }: ChatMessageLineProps) {
  return (
    <div className={compact ? 'chat-line chat-line--compact' : 'chat-line'}>
      <span className="chat-line__name" style={{ color: message.userColor }}>
        {message.userDisplayName}
      </span>
      <span className="chat-line__separator">: </span>
      <span className="chat-line__text">
        {message.fragments.map((fragment, index) => (
          <FragmentView key={index} fragment={fragment} />
        ))}
      </span>
    </div>
  );
});

function FragmentView({ fragment }: { fragment: ChatFragment }) {
  if (fragment.type !== 'emote' || !fragment.emoteId) return fragment.text;
  const url = emoteImageUrl(fragment.emoteId, '1.0');
  return (
    <img
      className="chat-line__emote"
      src={url}
      srcSet={`${url} 1x, ${emoteImageUrl(fragment.emoteId, '2.0')} 2x`}
      alt={fragment.text}
      title={fragment.text}
      loading="lazy"
    />
  );
}

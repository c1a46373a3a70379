import { memo, use } from 'react';
import { ChatBadges } from '../badges/ChatBadges';
import type { ChatFragment } from '../client/chatTypes';
import { emoteImageUrl } from '../emotes/emoteImages';
import type { MessageLine } from './chatLines';
import { ChatLineContext } from './chatLineContext';
import { ChatReplyLine } from './ChatReplyLine';

export interface ChatMessageLineProps {
  message: MessageLine;
  compact: boolean;
}

/** One chat message. Its text is data: it reaches the page only as text nodes and escaped attribute values. */
export const ChatMessageLine = memo(function ChatMessageLine({ message, compact }: ChatMessageLineProps) {
  const { badges, mentions } = use(ChatLineContext);
  const className = ['chat-line', compact && 'chat-line--compact', mentions(message) && 'chat-line--mention'].filter(Boolean).join(' ');
  return (
    <div className={className}>
      <ChatReplyLine line={message} />
      <ChatBadges badges={message.badges} lookup={badges} />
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

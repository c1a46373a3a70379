import { memo, use } from 'react';
import { ChatBadges } from '../badges/ChatBadges';
import type { ChatFragment } from '../client/chatTypes';
import { emoteImageUrl, isUsableEmoteId } from '../emotes/emoteImages';
import type { MessageLine } from './chatLines';
import { ChatLineContext } from './chatLineContext';
import { shownColor, shownFragments, shownName } from './chatLineText';
import { ChatReplyLine } from './ChatReplyLine';

export interface ChatMessageLineProps {
  message: MessageLine;
  compact: boolean;
}

/**
 * One chat message. Its text is data: it reaches the page only as text nodes and escaped attribute values. Name and
 * text are each isolated for direction (`bdi`), so that no control character in one can reorder the separator or
 * the other; overlong names and texts are cut here, the message itself stays whole.
 */
export const ChatMessageLine = memo(function ChatMessageLine({ message, compact }: ChatMessageLineProps) {
  const { badges, mentions } = use(ChatLineContext);
  const className = ['chat-line', compact && 'chat-line--compact', mentions(message) && 'chat-line--mention'].filter(Boolean).join(' ');
  return (
    <div className={className}>
      <ChatReplyLine line={message} />
      <ChatBadges badges={message.badges} lookup={badges} />
      <bdi className="chat-line__name" style={{ color: shownColor(message.userColor) }}>
        {shownName(message.userDisplayName)}
      </bdi>
      <span className="chat-line__separator">: </span>
      <bdi className="chat-line__text">
        {shownFragments(message.fragments).map((fragment, index) => (
          <FragmentView key={index} fragment={fragment} />
        ))}
      </bdi>
    </div>
  );
});

function FragmentView({ fragment }: { fragment: ChatFragment }) {
  if (fragment.type !== 'emote' || !isUsableEmoteId(fragment.emoteId)) return fragment.text;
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

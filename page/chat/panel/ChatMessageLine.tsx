import { memo } from 'react';
import type { ChatFragment, ChatMessage } from '../client/chatTypes';
import { emoteImageUrl, isUsableEmoteId } from '../emotes/emoteImages';
import { shownColor, shownFragments, shownName } from './chatLineText';

export interface ChatMessageLineProps {
  message: ChatMessage;
  compact: boolean;
}

/**
 * One chat message. Its text is data: it reaches the page only as text nodes and escaped attribute values. Name and
 * text are each isolated for direction (`bdi`), so that no control character in one can reorder the separator or
 * the other; overlong names and texts are cut here, the message itself stays whole.
 */
export const ChatMessageLine = memo(function ChatMessageLine({ message, compact }: ChatMessageLineProps) {
  return (
    <div className={compact ? 'chat-line chat-line--compact' : 'chat-line'}>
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

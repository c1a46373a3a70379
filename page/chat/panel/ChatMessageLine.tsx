import { memo, use, useLayoutEffect, useMemo, useRef } from 'react';
import { ChatBadges } from '../badges/ChatBadges';
import { ReplyIcon } from '../chatIcons';
import type { ChatBadge } from '../client/chatTypes';
import { matchFragments } from '../emotes/emoteMatcher';
import { SharedChatSource } from '../shared/SharedChatSource';
import type { MessageLine } from './chatLines';
import { ChatLineContext } from './chatLineContext';
import { shownColor, shownFragments, shownName } from './chatLineText';
import { ChatReplyLine } from './ChatReplyLine';
import { lineClasses, shownTime } from './lineKinds';
import { pieceNodes } from './pieceNodes';
import './ChatLineKinds.css';

export interface ChatMessageLineProps {
  message: MessageLine;
  compact: boolean;
}

/** The line's marks that are words: what Twitch tells apart and a bar or a colour alone would not say. */
const KIND_LABELS = { intro: 'First message', powerUp: 'Power-up', highlighted: null } as const;

/**
 * One chat message or chat notice. Its text is data: it reaches the page only as text nodes and escaped attribute
 * values. Name and text are each isolated for direction (`bdi`), so that no control character in one can reorder
 * the separator or the other; overlong names and texts are cut here, the message itself stays whole.
 */
export const ChatMessageLine = memo(function ChatMessageLine({ message, compact }: ChatMessageLineProps) {
  const { badges, mentions, emotes, cheermotes } = use(ChatLineContext);
  const pieces = useMemo(
    () => matchFragments(shownFragments(message.fragments), emotes, cheermotes),
    [message.fragments, emotes, cheermotes],
  );
  // The text's pieces are put in by hand (see pieceNodes), before the browser draws the line.
  const textRef = useRef<HTMLElement>(null);
  useLayoutEffect(() => {
    textRef.current?.replaceChildren(...pieceNodes(pieces));
  }, [pieces]);
  const className = lineClasses(message, { compact, mention: mentions(message) });
  const label = message.messageKind && KIND_LABELS[message.messageKind];
  const color = shownColor(message.userColor);
  const event = message.event;
  // A notice without the viewer's own words is its headline alone.
  const hasText = !event || message.fragments.length > 0;
  // Twitch takes replies to chat messages; a notice is none. The panel handles the reply action for all its lines.
  const repliable = !event;
  return (
    <div className={className} {...(repliable && { 'data-message-id': message.id, tabIndex: 0 })}>
      {event && <div className="chat-line__event">{event.text}</div>}
      <ChatReplyLine line={message} />
      {label && <span className="chat-line__kind">{label}</span>}
      {hasText && (
        <>
          {message.recent && (
            <time className="chat-line__time" dateTime={message.timestamp.toISOString()}>
              {shownTime(message.timestamp)}
            </time>
          )}
          {message.source && <SharedChatSource source={message.source} />}
          <ChatBadges badges={ownBadges(message.badges, message.source?.badges)} lookup={badges} />
          <bdi className="chat-line__name" style={{ color }}>
            {shownName(message.userDisplayName)}
          </bdi>
          <span className="chat-line__separator">{message.action ? ' ' : ': '}</span>
          <bdi ref={textRef} className="chat-line__text" style={message.action ? { color } : undefined} />
        </>
      )}
      {repliable && (
        <button type="button" className="chat-line__reply-action" data-reply-to={message.id} title="Reply" aria-label="Reply" tabIndex={-1}>
          <ReplyIcon />
        </button>
      )}
    </div>
  );
});

/** The channel's badges less those of a set the shared chat's source badges already show. */
function ownBadges(badges: readonly ChatBadge[], shown: readonly ChatBadge[] | undefined): readonly ChatBadge[] {
  if (!shown || shown.length === 0) return badges;
  const sets = new Set(shown.map((badge) => badge.setId));
  return badges.filter((badge) => !sets.has(badge.setId));
}

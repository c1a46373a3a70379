import { type CSSProperties, memo, use, useMemo } from 'react';
import { ChatBadges } from '../badges/ChatBadges';
import { ReplyIcon } from '../chatIcons';
import type { ChatBadge } from '../client/chatTypes';
import { type ChatPiece, type EmoteImage, matchFragments } from '../emotes/emoteMatcher';
import { SharedChatSource } from '../shared/SharedChatSource';
import type { MessageLine } from './chatLines';
import { ChatLineContext } from './chatLineContext';
import { shownColor, shownFragments, shownName } from './chatLineText';
import { ChatReplyLine } from './ChatReplyLine';
import { lineClasses, shownTime } from './lineKinds';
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
          <bdi className="chat-line__text" style={message.action ? { color } : undefined}>
            {pieces.map((piece, index) => (
              <PieceView key={index} piece={piece} />
            ))}
          </bdi>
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

function PieceView({ piece }: { piece: ChatPiece }) {
  if (piece.kind === 'text') return piece.text;
  if (piece.kind === 'gif') return <img className="chat-line__gif" src={piece.image.src} alt={piece.image.code} title={piece.image.code} loading="lazy" />;
  if (piece.kind === 'cheer') {
    return (
      <span className="chat-line__cheer" title={`${piece.image.code}${piece.bits}`}>
        <EmoteView image={piece.image} />
        <span className="chat-line__cheer-amount" style={{ color: piece.color }}>
          {piece.bits}
        </span>
      </span>
    );
  }
  if (piece.overlays.length === 0) return <EmoteView image={piece.image} />;
  // Overlays sit on the emote before them, in one cell; their text still copies as the words that were typed.
  return (
    <span className="chat-line__emote-stack">
      <EmoteView image={piece.image} />
      {piece.overlays.map((overlay, index) => (
        <EmoteView key={index} image={overlay} overlay />
      ))}
    </span>
  );
}

/**
 * An emote's image at 1x and 2x, its code as tooltip and text alternative. Its width follows from the height the
 * line gives it and the shape the service told (the image is fitted into it), so nothing moves when it arrives; an
 * emote of no told shape takes the image's own.
 */
function EmoteView({ image, overlay = false }: { image: EmoteImage; overlay?: boolean }) {
  const className = ['chat-line__emote', overlay && 'chat-line__emote--overlay', image.aspect !== undefined && 'chat-line__emote--sized'];
  return (
    <img
      className={className.filter(Boolean).join(' ')}
      src={image.src}
      srcSet={image.srcSet}
      alt={overlay ? ` ${image.code}` : image.code}
      title={image.code}
      // Decoding off the page's own thread: a busy chat brings many images a second.
      decoding="async"
      style={image.aspect === undefined ? undefined : ({ '--emote-aspect': image.aspect } as CSSProperties)}
      loading="lazy"
    />
  );
}

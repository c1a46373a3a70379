import { type CSSProperties, memo, use, useMemo } from 'react';
import { ChatBadges } from '../badges/ChatBadges';
import { type ChatPiece, type EmoteImage, matchFragments } from '../emotes/emoteMatcher';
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
  const { badges, mentions, emotes, cheermotes } = use(ChatLineContext);
  const pieces = useMemo(
    () => matchFragments(shownFragments(message.fragments), emotes, cheermotes),
    [message.fragments, emotes, cheermotes],
  );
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
        {pieces.map((piece, index) => (
          <PieceView key={index} piece={piece} />
        ))}
      </bdi>
    </div>
  );
});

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

import { memo, use, useMemo } from 'react';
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
  const { badges, mentions, emotes } = use(ChatLineContext);
  const pieces = useMemo(() => matchFragments(shownFragments(message.fragments), emotes), [message.fragments, emotes]);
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
 * line gives it and the shape the service told, so nothing moves when the image arrives.
 */
function EmoteView({ image, overlay = false }: { image: EmoteImage; overlay?: boolean }) {
  return (
    <img
      className={overlay ? 'chat-line__emote chat-line__emote--overlay' : 'chat-line__emote'}
      src={image.src}
      srcSet={image.srcSet}
      alt={overlay ? ` ${image.code}` : image.code}
      title={image.code}
      style={{ aspectRatio: `auto ${image.aspect ?? 1}` }}
      loading="lazy"
    />
  );
}

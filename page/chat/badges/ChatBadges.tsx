import type { ChatBadge } from '../client/chatTypes';
import type { BadgeLookup } from './useChatBadges';

/** A message's badges as 18 px images before the name; a badge no set knows shows nothing. */
export function ChatBadges({ badges, lookup }: { badges: readonly ChatBadge[]; lookup: BadgeLookup }) {
  return badges.map((badge) => {
    const image = lookup(badge);
    if (!image) return null;
    return (
      <img
        key={`${badge.setId}/${badge.id}`}
        className="chat-line__badge"
        src={image.url1x}
        srcSet={`${image.url1x} 1x, ${image.url2x} 2x`}
        alt={image.title}
        title={image.title}
        width={18}
        height={18}
        loading="lazy"
      />
    );
  });
}

import type { ChatPiece, EmoteImage } from '../emotes/emoteMatcher';

/**
 * A message's pieces as DOM nodes, built with the DOM's own calls: text stays text nodes, codes and addresses
 * attribute values. A busy chat with emotes mounts thousands of images a second, and React's own image elements
 * cost about a fifth more each: it listens for every image's load and error and sets each one's source a second
 * time once the image is in the document.
 */
export function pieceNodes(pieces: readonly ChatPiece[]): Node[] {
  return pieces.map(pieceNode);
}

function element(tag: string, className: string, attributes: Record<string, string> = {}): HTMLElement {
  const node = document.createElement(tag);
  node.className = className;
  for (const [name, value] of Object.entries(attributes)) node.setAttribute(name, value);
  return node;
}

function pieceNode(piece: ChatPiece): Node {
  if (piece.kind === 'text') return document.createTextNode(piece.text);
  if (piece.kind === 'gif') {
    // The source goes last, so that the image is already lazy when its load is decided.
    return element('img', 'chat-line__gif', { alt: piece.image.code, title: piece.image.code, loading: 'lazy', src: piece.image.src });
  }
  if (piece.kind === 'cheer') {
    const cheer = element('span', 'chat-line__cheer', { title: `${piece.image.code}${piece.bits}` });
    const amount = element('span', 'chat-line__cheer-amount');
    amount.style.color = piece.color;
    amount.textContent = String(piece.bits);
    cheer.append(emoteImage(piece.image), amount);
    return cheer;
  }
  if (piece.overlays.length === 0) return emoteImage(piece.image);
  // Overlays sit on the emote before them, in one cell; their text still copies as the words that were typed.
  const stack = element('span', 'chat-line__emote-stack');
  stack.append(emoteImage(piece.image), ...piece.overlays.map((overlay) => emoteImage(overlay, true)));
  return stack;
}

/**
 * An emote's image at 1x and 2x, its code as tooltip and text alternative. Its width follows from the height the
 * line gives it and the shape the service told (the image is fitted into it), so nothing moves when it arrives; an
 * emote of no told shape takes the image's own. A square one, as most are, needs no shape of its own on the
 * element: the style sheet's default is square, and elements without an inline style share their computed style.
 */
function emoteImage(image: EmoteImage, overlay = false): HTMLElement {
  const className = ['chat-line__emote', overlay && 'chat-line__emote--overlay', image.aspect !== undefined && 'chat-line__emote--sized'];
  const img = element('img', className.filter(Boolean).join(' '), {
    alt: overlay ? ` ${image.code}` : image.code,
    title: image.code,
    // Decoding off the page's own thread: a busy chat brings many images a second.
    decoding: 'async',
    loading: 'lazy',
  });
  if (image.aspect !== undefined && image.aspect !== 1) img.style.setProperty('--emote-aspect', String(image.aspect));
  img.setAttribute('srcset', image.srcSet);
  img.setAttribute('src', image.src);
  return img;
}

import { useCallback, useLayoutEffect, useRef, useState } from 'react';
import type { RefObject } from 'react';
import { useScrollInput } from './useScrollInput';

/** Closer to the end than this, the view counts as following the newest message. */
export const AT_BOTTOM_PX = 50;

/**
 * Follows sooner after the previous one than this jump instead of gliding. A busy chat would otherwise keep a
 * smooth scroll animation running in every panel at all times, which costs the engine a repaint of each list
 * per frame and never lets the view settle on the newest line.
 */
export const GLIDE_GAP_MS = 250;

/** Offsets this close count as the same: they may be fractional, and clamping can land a fraction away. */
const SAME_TOP_PX = 1;

interface ReadingAnchor {
  line: HTMLElement;
  /** Where the line starts, from the top of the view. */
  offset: number;
}

/** The first line at least partly in view; the list box holds blocks, the blocks hold lines. */
function readingAnchor(box: HTMLElement): ReadingAnchor | null {
  const top = box.scrollTop;
  let element: HTMLElement = box;
  for (let depth = 0; depth < 2; depth++) {
    const next = Array.from(element.children).find(
      (child): child is HTMLElement => child instanceof HTMLElement && child.offsetTop + child.offsetHeight > top,
    );
    if (!next) return null;
    element = next;
  }
  return { line: element, offset: element.offsetTop - top };
}

/**
 * Keeps a scrolling list at its newest line while the user has not scrolled away from it; `atBottom` also tells
 * the list when it may leave older lines off the page. Whether the view is at the bottom is decided at each
 * scroll of the box, but while it follows, only the user can end the following: a scroll that comes with their
 * input on the list and moves the view up from where this hook last saw it. The engine moves the offset by itself
 * too, and under load it does so late: it reports clamping the offset to a list that grew shorter only after more
 * lines have come and a glide towards them has begun, or applies that clamp only then, moving the view up from a
 * position the hook has already seen. Neither the distance from the end nor the direction tells those from the
 * user; this hook's own jumps and glides only move down.
 */
export function useFollowNewest(list: RefObject<HTMLElement | null>, content: unknown) {
  const [atBottom, setAtBottom] = useState(true);
  const userIsScrolling = useScrollInput(list);
  const atBottomRef = useRef(true);
  /** The offset as last seen: at a scroll event, and after each scroll of this hook's own. */
  const seenTop = useRef(0);
  const lastDistance = useRef(0);
  const lastFollow = useRef(-Infinity);
  const wasAtBottom = useRef(true);
  const anchor = useRef<ReadingAnchor | null>(null);

  const setFollowing = useCallback((value: boolean) => {
    atBottomRef.current = value;
    setAtBottom(value);
  }, []);

  const scrollToEnd = useCallback(
    (glide: boolean) => {
      const box = list.current;
      if (!box) return;
      box.scrollTo({ top: box.scrollHeight, behavior: glide ? 'smooth' : 'instant' });
      // Where the view stands now, after the engine has clamped the offset to a list that grew shorter (reading
      // the height above brought the layout up to date) and after a jump; a glide starts from here.
      seenTop.current = box.scrollTop;
    },
    [list],
  );

  const follow = useCallback(() => {
    const now = performance.now();
    const calm = now - lastFollow.current >= GLIDE_GAP_MS;
    lastFollow.current = now;
    scrollToEnd(calm);
  }, [scrollToEnd]);

  const onScroll = useCallback(() => {
    const box = list.current;
    if (!box) return;
    const top = box.scrollTop;
    const distance = box.scrollHeight - top - box.clientHeight;
    const movedUp = top < seenTop.current - SAME_TOP_PX;
    seenTop.current = top;
    lastDistance.current = distance;
    if (distance < AT_BOTTOM_PX) {
      setFollowing(true);
    } else if (!atBottomRef.current || (movedUp && userIsScrolling())) {
      setFollowing(false);
      anchor.current = readingAnchor(box);
    }
  }, [list, setFollowing, userIsScrolling]);

  // After every change of the content, and whenever the view comes to or leaves the bottom.
  useLayoutEffect(() => {
    const box = list.current;
    const left = wasAtBottom.current && !atBottom;
    wasAtBottom.current = atBottom;
    if (!box) return;
    if (atBottomRef.current) {
      follow();
      return;
    }
    if (left) {
      // The older lines have just come onto the page above the view.
      box.scrollTop = box.scrollHeight - box.clientHeight - lastDistance.current;
    } else if (anchor.current?.line.isConnected) {
      // The oldest lines leave at the top as new ones come: keep the line being read where it was.
      box.scrollTop = anchor.current.line.offsetTop - anchor.current.offset;
    }
    anchor.current = readingAnchor(box);
  }, [content, atBottom, follow, list]);

  const scrollToBottom = useCallback(() => {
    setFollowing(true);
    scrollToEnd(true);
  }, [setFollowing, scrollToEnd]);

  return { atBottom, onScroll, scrollToBottom };
}

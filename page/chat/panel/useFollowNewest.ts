import { useCallback, useLayoutEffect, useRef, useState } from 'react';
import type { RefObject } from 'react';
import { useScrollInput } from './useScrollInput';

/** Closer to the end than this, the view counts as following the newest message. */
export const AT_BOTTOM_PX = 50;

/**
 * New lines sooner after the previous follow than this are simply shown at the end instead of glided to. A busy
 * chat would otherwise keep a smooth scroll animation running in every panel at all times; every scroll of an
 * overflow box costs the engine's main thread a repaint of the list, which holds up the players' video frames.
 */
export const GLIDE_GAP_MS = 250;

/** Offsets this close count as the same: they may be fractional, and clamping can land a fraction away. */
const SAME_TOP_PX = 1;

/**
 * How far the view is from the newest line. The list box lays its lines out from its end (a reversed column), so
 * its offset is 0 at the end and negative above it, and the engine keeps the view at the end by itself as lines
 * come below and leave at the top.
 */
function distanceFromEnd(box: HTMLElement): number {
  return -box.scrollTop;
}

interface ReadingAnchor {
  line: Element;
  /** Where the line starts, from the top of the view. */
  offset: number;
}

/** The first line at least partly in view; the lines' box holds blocks, the blocks hold lines. */
function readingAnchor(box: HTMLElement, lines: HTMLElement): ReadingAnchor | null {
  const top = box.getBoundingClientRect().top;
  let element: Element = lines;
  for (let depth = 0; depth < 2; depth++) {
    const next = Array.from(element.children).find((child) => child.getBoundingClientRect().bottom > top);
    if (!next) return null;
    element = next;
  }
  return { line: element, offset: element.getBoundingClientRect().top - top };
}

/**
 * Keeps a scrolling list at its newest line while the user has not scrolled away from it; `atBottom` also tells
 * the list when it may leave older lines off the page. `list` is the scrolling box, laid out from its end, and
 * `lines` the box of blocks of lines inside it.
 *
 * Whether the view is at the bottom is decided at each scroll of the box, but while it follows, only the user can
 * end the following: a scroll that comes with their input on the list and moves the view up from where this hook
 * last saw it. The engine moves the offset by itself too, and under load it reports that late; this hook's own
 * scrolls only move down.
 */
export function useFollowNewest(list: RefObject<HTMLElement | null>, lines: RefObject<HTMLElement | null>, content: unknown) {
  const [atBottom, setAtBottom] = useState(true);
  const userIsScrolling = useScrollInput(list);
  const atBottomRef = useRef(true);
  /** The offset as last seen: at a scroll event, and after each scroll of this hook's own. */
  const seenTop = useRef(0);
  const lastFollow = useRef(Number.NEGATIVE_INFINITY);
  /** The newest line when the view last followed: a glide starts from where it was. */
  const followedLine = useRef<Element | null>(null);
  const anchor = useRef<ReadingAnchor | null>(null);

  const setFollowing = useCallback((value: boolean) => {
    atBottomRef.current = value;
    setAtBottom(value);
  }, []);

  /**
   * At the end the newest line is already in view, so a busy list costs no scrolling at all (nor a layout read).
   * A calm one glides: the view goes back to show the previously newest line at the bottom, then slides down.
   * Away from the end (the user came back within reach of it, or a glide is under way) the view goes to the end.
   */
  const follow = useCallback(
    (box: HTMLElement, newest: Element | null) => {
      const now = performance.now();
      const calm = now - lastFollow.current >= GLIDE_GAP_MS;
      lastFollow.current = now;
      const previous = followedLine.current;
      followedLine.current = newest;
      if (seenTop.current < -SAME_TOP_PX) {
        box.scrollTo({ top: 0, behavior: calm ? 'smooth' : 'instant' });
      } else if (calm && previous?.isConnected && previous !== newest) {
        // No further than the list overflows its box: a list that was shorter than the box showed its top.
        const below = Math.min(
          box.getBoundingClientRect().bottom - previous.getBoundingClientRect().bottom,
          box.scrollHeight - box.clientHeight,
        );
        if (below < SAME_TOP_PX) return;
        box.scrollTop = -below;
        box.scrollTo({ top: 0, behavior: 'smooth' });
      } else {
        return;
      }
      // A jump has landed, a glide starts from here.
      seenTop.current = box.scrollTop;
    },
    [],
  );

  const onScroll = useCallback(() => {
    const box = list.current;
    if (!box) return;
    const top = box.scrollTop;
    const movedUp = top < seenTop.current - SAME_TOP_PX;
    seenTop.current = top;
    if (distanceFromEnd(box) < AT_BOTTOM_PX) {
      setFollowing(true);
    } else if (!atBottomRef.current || (movedUp && userIsScrolling())) {
      setFollowing(false);
      anchor.current = lines.current && readingAnchor(box, lines.current);
    }
  }, [list, lines, setFollowing, userIsScrolling]);

  // After every change of the content, and whenever the view comes to or leaves the bottom.
  useLayoutEffect(() => {
    const box = list.current;
    const inner = lines.current;
    if (!box || !inner) return;
    if (atBottomRef.current) {
      follow(box, inner.lastElementChild?.lastElementChild ?? null);
      return;
    }
    // New lines below push the one being read up: keep it where it was. Older lines coming onto the page or
    // leaving it above the view move nothing, as the list is laid out from its end.
    const kept = anchor.current;
    if (kept?.line.isConnected) {
      const moved = kept.line.getBoundingClientRect().top - box.getBoundingClientRect().top - kept.offset;
      if (Math.abs(moved) >= SAME_TOP_PX) box.scrollTop += moved;
    }
    anchor.current = readingAnchor(box, inner);
  }, [content, atBottom, follow, list, lines]);

  /** Follows again: the view glides to the end as the panel next draws. */
  const scrollToBottom = useCallback(() => {
    lastFollow.current = Number.NEGATIVE_INFINITY;
    setFollowing(true);
  }, [setFollowing]);

  return { atBottom, onScroll, scrollToBottom };
}

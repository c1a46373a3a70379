import { useCallback, useLayoutEffect, useRef, useState } from 'react';
import type { RefObject } from 'react';

/** Closer to the end than this, the view counts as following the newest message. */
export const AT_BOTTOM_PX = 50;

/**
 * Keeps a scrolling list at its newest line while the user has not scrolled away from it. Whether the view is
 * at the bottom is decided at each scroll of the box. A smooth scroll that this hook started passes through
 * positions far from the end while lines keep arriving; those positions, moving down, do not count as the user
 * leaving the bottom.
 */
export function useFollowNewest(list: RefObject<HTMLElement | null>, content: unknown) {
  const [atBottom, setAtBottom] = useState(true);
  const atBottomRef = useRef(true);
  const autoScrolling = useRef(false);
  const lastTop = useRef(0);

  const setFollowing = useCallback((value: boolean) => {
    atBottomRef.current = value;
    setAtBottom(value);
  }, []);

  const scrollToEnd = useCallback(() => {
    const box = list.current;
    if (!box) return;
    autoScrolling.current = true;
    box.scrollTo({ top: box.scrollHeight, behavior: 'smooth' });
  }, [list]);

  const onScroll = useCallback(() => {
    const box = list.current;
    if (!box) return;
    const distance = box.scrollHeight - box.scrollTop - box.clientHeight;
    const movedDown = box.scrollTop >= lastTop.current;
    lastTop.current = box.scrollTop;
    if (distance < AT_BOTTOM_PX) {
      autoScrolling.current = false;
      setFollowing(true);
    } else if (!(autoScrolling.current && movedDown)) {
      autoScrolling.current = false;
      setFollowing(false);
    }
  }, [list, setFollowing]);

  // After every change of the content, and when the view comes back to the bottom.
  useLayoutEffect(() => {
    if (atBottomRef.current) scrollToEnd();
  }, [content, atBottom, scrollToEnd]);

  const scrollToBottom = useCallback(() => {
    setFollowing(true);
    scrollToEnd();
  }, [setFollowing, scrollToEnd]);

  return { atBottom, onScroll, scrollToBottom };
}

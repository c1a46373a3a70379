import { useEffect, useState, type RefObject } from 'react';
import { chatFolds } from './playerMinimum';

/** Follows the tile body's size: true while its chat column must give way to the player. */
export function useChatFold(body: RefObject<HTMLElement | null>): boolean {
  const [folded, setFolded] = useState(false);
  useEffect(() => {
    const element = body.current;
    if (!element || typeof ResizeObserver !== 'function') return;
    const observer = new ResizeObserver(([entry]) => {
      setFolded(chatFolds(entry.contentRect.width));
    });
    observer.observe(element);
    return () => observer.disconnect();
  }, [body]);
  return folded;
}

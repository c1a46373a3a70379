import { useCallback, useEffect, useRef } from 'react';
import type { RefObject } from 'react';

/**
 * How long after the user's last scrolling input on a list its scroll events may still come from that input: a
 * wheel notch or a key glides for a while, and a busy page reports scrolls a few frames late.
 */
export const USER_SCROLL_MS = 1000;

/** The keys with which the engine scrolls the box under the focus or, without one, the box last pressed. */
const SCROLL_KEYS = new Set(['ArrowUp', 'ArrowDown', 'PageUp', 'PageDown', 'Home', 'End', ' ']);

function isEditable(target: EventTarget | null): boolean {
  return target instanceof HTMLElement && (target.isContentEditable || target.matches('input, textarea, select'));
}

/**
 * Tells whether a scroll of a list may be the user's own: while a pointer is pressed on it (the scrollbar is part
 * of it) and shortly after a press, a wheel, a touch or a scrolling key on it. The engine also moves the offset
 * by itself, at times late and with nothing to tell it apart but the absence of such input.
 */
export function useScrollInput(list: RefObject<HTMLElement | null>): () => boolean {
  const lastInput = useRef(Number.NEGATIVE_INFINITY);
  const pressed = useRef(false);
  const lastPressInside = useRef(false);

  useEffect(() => {
    const box = list.current;
    if (!box) return;
    const mark = () => {
      lastInput.current = performance.now();
    };
    const onPress = (event: PointerEvent) => {
      lastPressInside.current = event.target instanceof Node && box.contains(event.target);
      if (!lastPressInside.current) return;
      pressed.current = true;
      mark();
    };
    const onRelease = () => {
      if (!pressed.current) return;
      pressed.current = false;
      mark();
    };
    const onKey = (event: KeyboardEvent) => {
      if (!SCROLL_KEYS.has(event.key)) return;
      const inside = event.target instanceof Node && box.contains(event.target);
      if (inside || (lastPressInside.current && !isEditable(event.target))) mark();
    };
    const passive = { passive: true };
    box.addEventListener('wheel', mark, passive);
    box.addEventListener('touchstart', mark, passive);
    box.addEventListener('touchmove', mark, passive);
    document.addEventListener('pointerdown', onPress, true);
    document.addEventListener('pointerup', onRelease, true);
    document.addEventListener('pointercancel', onRelease, true);
    document.addEventListener('keydown', onKey, true);
    return () => {
      box.removeEventListener('wheel', mark);
      box.removeEventListener('touchstart', mark);
      box.removeEventListener('touchmove', mark);
      document.removeEventListener('pointerdown', onPress, true);
      document.removeEventListener('pointerup', onRelease, true);
      document.removeEventListener('pointercancel', onRelease, true);
      document.removeEventListener('keydown', onKey, true);
    };
  }, [list]);

  return useCallback(() => pressed.current || performance.now() - lastInput.current < USER_SCROLL_MS, []);
}

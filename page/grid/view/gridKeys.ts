import { useEffect, useRef } from 'react';

/** Whether a key press goes to something the user types into, where the grid's keys must not act. */
export function isTextEntry(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  return (
    target.isContentEditable ||
    target.closest('[contenteditable]:not([contenteditable="false"])') !== null ||
    target instanceof HTMLInputElement ||
    target instanceof HTMLTextAreaElement ||
    target instanceof HTMLSelectElement
  );
}

export interface GridKeyActions {
  /** 1 to 9: the tile at that screen position (0-based here). */
  activatePosition: (position: number) => void;
  /** F. */
  toggleFill: () => void;
  /** Escape; false when no tile fills the area, so that the press stays unhandled for others. */
  leaveFill: () => boolean;
}

/**
 * The grid's keys, read page-wide: 1 to 9 make that tile active, F lets the active tile fill the grid area and
 * Escape gives the area back. They never act while the user types, with a modifier held, or on a press that
 * something else has already handled (a drag layer's Escape, a popup's).
 */
export function useGridKeys(actions: GridKeyActions, paused: boolean): void {
  // The listener stays put; it calls whatever the latest render handed in.
  const latest = useRef(actions);
  useEffect(() => {
    latest.current = actions;
  });

  useEffect(() => {
    if (paused) return;
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.defaultPrevented || event.isComposing || event.ctrlKey || event.metaKey || event.altKey) return;
      if (isTextEntry(event.target)) return;
      const { key } = event;
      if (key >= '1' && key <= '9' && key.length === 1) latest.current.activatePosition(Number(key) - 1);
      else if ((key === 'f' || key === 'F') && !event.repeat) latest.current.toggleFill();
      else if (key !== 'Escape' || !latest.current.leaveFill()) return;
      event.preventDefault();
    };
    document.addEventListener('keydown', onKeyDown);
    return () => document.removeEventListener('keydown', onKeyDown);
  }, [paused]);
}

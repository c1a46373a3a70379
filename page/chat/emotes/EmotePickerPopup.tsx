import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import type { RefObject } from 'react';
import { createPortal } from 'react-dom';
import { EmotePicker } from './EmotePicker';
import type { EmotePickerProps } from './EmotePicker';
import type { PickerPlace } from './pickerPlacement';
import { placePicker } from './pickerPlacement';
import './EmotePickerPopup.css';

interface EmotePickerPopupProps extends EmotePickerProps {
  /** The send form the picker belongs to: placed against it, and a press inside it is not "outside". */
  anchor: RefObject<HTMLElement | null>;
  /** Where the focus goes back when the picker closes. */
  input: RefObject<HTMLInputElement | null>;
}

const FOCUSABLE = 'input, textarea, select, button, a[href], iframe, [tabindex], [contenteditable]';

/**
 * The emote picker over everything else in the window (a layer of the document's own, so that no tile's clipping
 * or stacking cuts it), kept whole inside the window as the form moves or resizes. Escape, its close button and a
 * press outside close it; the focus goes back to the chat input unless the press gave it to something else.
 */
export function EmotePickerPopup({ anchor, input, broadcasterId, onSelectEmote, onClose }: EmotePickerPopupProps) {
  const popup = useRef<HTMLDivElement>(null);
  const [place, setPlace] = useState<PickerPlace | null>(null);

  useLayoutEffect(() => {
    const form = anchor.current;
    if (!form) return;
    const update = () => setPlace(placePicker(form.getBoundingClientRect(), { width: window.innerWidth, height: window.innerHeight }));
    update();
    // A form that moves without changing size (tiles swapped) is covered by the press that started the swap.
    const observer = new ResizeObserver(update);
    observer.observe(form);
    window.addEventListener('resize', update);
    window.addEventListener('scroll', update, true);
    return () => {
      observer.disconnect();
      window.removeEventListener('resize', update);
      window.removeEventListener('scroll', update, true);
    };
  }, [anchor]);

  // The latest onClose, for listeners that stay put while the picker is open.
  const close = useRef(onClose);
  useEffect(() => {
    close.current = onClose;
  });

  useEffect(() => {
    const closeWithFocus = () => {
      close.current();
      input.current?.focus();
    };
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key !== 'Escape' || event.defaultPrevented) return;
      event.preventDefault();
      closeWithFocus();
    };
    const onMouseDown = (event: MouseEvent) => {
      const target = event.target instanceof Element ? event.target : null;
      if (target && (popup.current?.contains(target) || anchor.current?.contains(target))) return;
      if (target?.closest(FOCUSABLE)) close.current();
      else {
        // Nothing there takes the focus: keep it from falling to the page, and hand it to the chat input.
        event.preventDefault();
        closeWithFocus();
      }
    };
    // Captured, so that the picker sees the press or the key before what it lands on handles it.
    document.addEventListener('keydown', onKeyDown, true);
    document.addEventListener('mousedown', onMouseDown, true);
    return () => {
      document.removeEventListener('keydown', onKeyDown, true);
      document.removeEventListener('mousedown', onMouseDown, true);
    };
  }, [anchor, input]);

  const closeButton = () => {
    onClose();
    input.current?.focus();
  };

  return createPortal(
    <div
      ref={popup}
      className="emote-picker-popup"
      style={
        place
          ? {
              left: place.left,
              width: place.width,
              top: place.top,
              bottom: place.bottom,
              ['--emote-picker-max-height' as string]: `${place.maxHeight}px`,
            }
          : { visibility: 'hidden' }
      }
    >
      <EmotePicker broadcasterId={broadcasterId} onSelectEmote={onSelectEmote} onClose={closeButton} />
    </div>,
    document.body,
  );
}

import { useEffect, useRef } from 'react';
import { createPortal } from 'react-dom';
import type { LineMenu } from './useReplyActions';

/** A line's context menu at the pointer: Reply. Escape, a press elsewhere or a scroll closes it. */
export function ChatLineMenu({ menu, onReply, onClose }: { menu: LineMenu; onReply: (messageId: string) => void; onClose: () => void }) {
  const box = useRef<HTMLDivElement>(null);
  useEffect(() => {
    box.current?.querySelector('button')?.focus();
    const outside = (event: Event) => {
      if (!box.current?.contains(event.target as Node)) onClose();
    };
    const escape = (event: KeyboardEvent) => {
      if (event.key === 'Escape') onClose();
    };
    document.addEventListener('pointerdown', outside, true);
    document.addEventListener('keydown', escape, true);
    window.addEventListener('scroll', onClose, true);
    return () => {
      document.removeEventListener('pointerdown', outside, true);
      document.removeEventListener('keydown', escape, true);
      window.removeEventListener('scroll', onClose, true);
    };
  }, [onClose]);
  return createPortal(
    <div ref={box} className="chat-line-menu" role="menu" aria-label="Message" style={{ left: menu.x, top: menu.y }}>
      <button type="button" role="menuitem" onClick={() => onReply(menu.messageId)}>
        Reply
      </button>
    </div>,
    document.body,
  );
}

import { type KeyboardEvent, type MouseEvent, useCallback, useEffect, useRef, useState } from 'react';
import { type ChatLine, isNotice } from './chatLines';
import { type ReplyTarget, replyTargetOf } from './replyTarget';

/** Where the line's context menu opened, and for which message. */
export interface LineMenu {
  messageId: string;
  x: number;
  y: number;
}

/**
 * The reply actions of a panel's lines, handled once for the whole list rather than per line, so the lines stay as
 * they were drawn: the reply button shown on hover, the line's context menu, and R on a focused line.
 */
export function useReplyActions(messages: readonly ChatLine[]) {
  const [replyTo, setReplyTo] = useState<ReplyTarget | null>(null);
  const [menu, setMenu] = useState<LineMenu | null>(null);
  const latest = useRef(messages);
  useEffect(() => {
    latest.current = messages;
  }, [messages]);

  const reply = useCallback((messageId: string) => {
    const line = latest.current.find((candidate) => candidate.id === messageId);
    if (line && !isNotice(line) && !line.event) setReplyTo(replyTargetOf(line));
    setMenu(null);
  }, []);

  const onClick = useCallback(
    (event: MouseEvent) => {
      const button = (event.target as Element).closest('[data-reply-to]');
      if (button) reply(button.getAttribute('data-reply-to')!);
    },
    [reply],
  );

  const onContextMenu = useCallback((event: MouseEvent) => {
    const line = (event.target as Element).closest('[data-message-id]');
    if (!line) return;
    event.preventDefault();
    setMenu({ messageId: line.getAttribute('data-message-id')!, x: event.clientX, y: event.clientY });
  }, []);

  const onKeyDown = useCallback(
    (event: KeyboardEvent) => {
      const target = event.target as Element;
      if (event.key.toLowerCase() !== 'r' || event.ctrlKey || event.metaKey || event.altKey || !target.matches('[data-message-id]')) return;
      event.preventDefault();
      reply(target.getAttribute('data-message-id')!);
    },
    [reply],
  );

  return {
    replyTo,
    cancelReply: useCallback(() => setReplyTo(null), []),
    menu,
    closeMenu: useCallback(() => setMenu(null), []),
    reply,
    listHandlers: { onClick, onContextMenu, onKeyDown },
  };
}

import { useCallback, useEffect, useMemo, useRef } from 'react';
import { useAuth } from '../../shell/auth/useAuth';
import { useChatBadges } from '../badges/useChatBadges';
import { ChatTimingChip } from '../hold/ChatTimingChip';
import type { ChatTiming } from '../hold/useChatTiming';
import { ownedTwitchEmoteNames } from '../emoteCache';
import { useChannelEmotes } from '../emotes/useChannelEmotes';
import { useCheermotes } from '../emotes/useCheermotes';
import { completionSource } from './completionSource';
import { ChatLineContext } from './chatLineContext';
import { ChatLineMenu } from './ChatLineMenu';
import { ChatMessageBlocks } from './ChatMessageBlocks';
import { ChatSendForm } from './ChatSendForm';
import { ChatStateStrip } from './ChatStateStrip';
import { useChat } from './useChat';
import { useChatSettings } from './useChatSettings';
import { useFollowNewest } from './useFollowNewest';
import { useReplyActions } from './useReplyActions';
import { mentionTest } from './mentions';
import { chatTimingSwitch } from '../../shell/settings/storedSwitch';
import './ChatPanel.css';

export interface ChatPanelProps {
  /** The channel's Twitch user id. */
  broadcasterId: string;
  /** Tighter lines when the grid holds four or more streams. */
  compact?: boolean;
  /** The tile with the sound: its chat comes back first after a reconnect. */
  active?: boolean;
  /** The channel's stream has ended; its chat stays readable. */
  streamOffline?: boolean;
  /** The channel's login, by which the recent-messages service knows it. */
  channelLogin?: string;
  /** The tile's chat timing: incoming messages wait for its picture, and a chip shows and sets by how much. */
  timing?: ChatTiming;
}

/** The channel's live chat beside its player: error strip, messages following the newest, and the send form. */
export function ChatPanel({
  broadcasterId,
  compact = false,
  active = false,
  streamOffline = false,
  channelLogin,
  timing,
}: ChatPanelProps) {
  const { messages, isConnected, chatState, error, retryNow, sendMessage } = useChat(
    broadcasterId,
    active,
    channelLogin,
    timing?.holdMs,
  );
  const [timingOn] = chatTimingSwitch.use();
  const list = useRef<HTMLDivElement>(null);
  const lines = useRef<HTMLDivElement>(null);
  const { atBottom, onScroll, scrollToBottom } = useFollowNewest(list, lines, messages);
  const { user, accessToken } = useAuth();
  const settings = useChatSettings(broadcasterId, Boolean(accessToken && user));
  const badges = useChatBadges(broadcasterId);
  const mentions = useMemo(() => mentionTest(user), [user]);
  const { index: emotes } = useChannelEmotes(broadcasterId);
  const cheermotes = useCheermotes(broadcasterId);
  const lineContext = useMemo(() => ({ badges, mentions, emotes, cheermotes }), [badges, mentions, emotes, cheermotes]);
  // Completion reads the panel's latest state only when asked, so the form does not redraw with every message.
  const latest = useRef({ messages, emotes, userId: user?.id });
  useEffect(() => {
    latest.current = { messages, emotes, userId: user?.id };
  }, [messages, emotes, user]);
  const completions = useCallback(() => {
    const { messages: lines, emotes: index, userId } = latest.current;
    return completionSource(ownedTwitchEmoteNames(userId, broadcasterId), index, lines);
  }, [broadcasterId]);
  const replies = useReplyActions(messages);

  return (
    <div className={compact ? 'chat-panel chat-panel--compact' : 'chat-panel'}>
      {timing && timingOn && <ChatTimingChip timing={timing} />}
      <ChatStateStrip state={chatState} streamOffline={streamOffline} onRetryNow={retryNow} />
      {error && (
        <div className="chat-panel__error" role="alert">
          {error}
        </div>
      )}
      <div
        ref={list}
        className="chat-panel__list"
        onScroll={onScroll}
        role="log"
        aria-label="Chat messages"
        aria-live="off"
        {...replies.listHandlers}
      >
        {messages.length === 0 && isConnected && <p className="chat-panel__waiting">Waiting for messages...</p>}
        <div ref={lines} className="chat-panel__lines">
          <ChatLineContext value={lineContext}>
            <ChatMessageBlocks messages={messages} compact={compact} onlyNewest={atBottom} />
          </ChatLineContext>
        </div>
      </div>
      {!atBottom && messages.length > 0 && (
        <button type="button" className="chat-panel__scroll" onClick={scrollToBottom}>
          Scroll to bottom
        </button>
      )}
      <ChatSendForm
        broadcasterId={broadcasterId}
        isConnected={isConnected}
        settings={settings}
        exempt={user?.id === broadcasterId}
        replyTo={replies.replyTo}
        onCancelReply={replies.cancelReply}
        onSend={sendMessage}
        completions={completions}
      />
      {replies.menu && <ChatLineMenu menu={replies.menu} onReply={replies.reply} onClose={replies.closeMenu} />}
    </div>
  );
}

import { memo, useEffect, useRef, useState } from 'react';
import type { FormEvent } from 'react';
import { CrossIcon, PaperPlaneIcon, SmileyIcon } from '../chatIcons';
import type { ChatSettings } from '../client/chatSettings';
import { EmotePickerPopup } from '../emotes/EmotePickerPopup';
import type { Emote } from '../emotes/emoteTypes';
import type { CompletionSource } from './completion';
import { useCompletion } from './useCompletion';
import { EMOTE_ONLY_NOTE } from './chatModes';
import { ChatModeChips } from './ChatModeChips';
import type { ReplyTarget } from './replyTarget';
import { useSlowModeWait } from './useSlowModeWait';

/** Twitch's longest chat message, in code points, and where the form starts counting towards it. */
export const MAX_MESSAGE_CHARS = 500;
export const COUNT_FROM_CHARS = 400;

export interface ChatSendFormProps {
  /** The panel's channel, for the emote picker. */
  broadcasterId: string;
  isConnected: boolean;
  /** The channel's chat modes, null until known. */
  settings?: ChatSettings | null;
  /** The viewer is the channel's broadcaster, whom no mode holds back. */
  exempt?: boolean;
  /** The message the text answers, while a reply is being written. */
  replyTo?: ReplyTarget | null;
  onCancelReply?: () => void;
  /**
   * Resolves when the attempt is over, telling whether the message was sent; failures are the caller's to show.
   * `replyParentId` names the message a reply answers.
   */
  onSend: (text: string, replyParentId?: string) => Promise<boolean>;
  /** What completion offers, read when it is needed (so that new messages do not redraw the form). */
  completions: () => CompletionSource;
}

/** Appends an emote's name to the input as a word of its own, followed by a space for the next word. */
export function withEmote(text: string, name: string): string {
  const separator = text === '' || text.endsWith(' ') ? '' : ' ';
  return `${text}${separator}${name} `;
}

/**
 * The input, emote button and send button under a chat panel's messages; the emote picker opens above it. Apart
 * from the list, so that neither a keystroke redraws the messages nor a message the form.
 */
export const ChatSendForm = memo(function ChatSendForm({
  broadcasterId,
  isConnected,
  settings = null,
  exempt = false,
  replyTo = null,
  onCancelReply,
  onSend,
  completions,
}: ChatSendFormProps) {
  const [text, setText] = useState('');
  const [pickerOpen, setPickerOpen] = useState(false);
  const input = useRef<HTMLInputElement>(null);
  const form = useRef<HTMLFormElement>(null);
  const sending = useRef(false);
  const held = exempt ? null : settings;
  const slowMode = useSlowModeWait(held?.slowSeconds ?? null);
  // Twitch counts the message it is sent, trimmed, in code points.
  const length = Array.from(text.trim()).length;
  const tooLong = length > MAX_MESSAGE_CHARS;
  const canSend = isConnected && length > 0 && !tooLong && slowMode.secondsLeft === 0;
  // Emote-only chat still sends: the viewer may have typed only emotes, which Twitch takes.
  const emoteOnlyNote = held?.emoteOnly === true && text.trim() !== '';
  const completion = useCompletion(input, text, setText, completions);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    // One send at a time: a second Enter while Twitch answers would post the same text twice.
    if (!canSend || sending.current) return;
    sending.current = true;
    const sent = text;
    const answering = replyTo;
    try {
      if (await onSend(sent, answering?.messageId)) {
        slowMode.sent();
        if (answering) onCancelReply?.();
      }
    } finally {
      sending.current = false;
    }
    // Whatever the outcome; what the user typed while waiting is theirs to keep.
    setText((current) => (current === sent ? '' : current));
    setPickerOpen(false);
  };

  // Starting a reply puts the viewer in the input to write it.
  useEffect(() => {
    if (replyTo) input.current?.focus();
  }, [replyTo]);

  const insertEmote = (emote: Emote) => {
    setText((current) => withEmote(current, emote.name));
    input.current?.focus();
  };

  return (
    <form ref={form} className="chat-send" onSubmit={submit}>
      <ChatModeChips settings={settings} />
      {replyTo && (
        <div className="chat-send__reply">
          <span className="chat-send__reply-text">
            {'Replying to @'}
            <bdi>{replyTo.name}</bdi>
            {': '}
            <bdi>{replyTo.quote}</bdi>
          </span>
          <button type="button" className="chat-send__reply-close" title="Cancel reply" aria-label="Cancel reply" onClick={onCancelReply}>
            <CrossIcon />
          </button>
        </div>
      )}
      {emoteOnlyNote && (
        <p className="chat-send__note" role="note">
          {EMOTE_ONLY_NOTE}
        </p>
      )}
      {pickerOpen && (
        <EmotePickerPopup
          anchor={form}
          input={input}
          broadcasterId={broadcasterId}
          onSelectEmote={insertEmote}
          onClose={() => setPickerOpen(false)}
        />
      )}
      {completion.items.length > 0 && (
        <ul className="chat-send__completions" role="listbox" aria-label="Completions">
          {completion.items.map((item, index) => (
            <li
              key={item}
              role="option"
              aria-selected={index === completion.selected}
              className="chat-send__completion"
              // A press must not take the focus from the input, whose caret the insertion needs.
              onPointerDown={(event) => {
                event.preventDefault();
                completion.insert(item);
              }}
            >
              {item}
            </li>
          ))}
        </ul>
      )}
      <div className="chat-send__row">
        <input
          ref={input}
          className="chat-send__input"
          type="text"
          placeholder="Message"
          aria-label="Message"
          value={text}
          onChange={(event) => {
            setText(event.target.value);
            completion.caretMoved(event.target.selectionStart ?? event.target.value.length);
          }}
          onKeyDown={(event) => {
            completion.onKeyDown(event);
            // Escape closes the completions first, and cancels the reply only when there were none.
            if (event.key === 'Escape' && !event.defaultPrevented && replyTo) {
              event.preventDefault();
              onCancelReply?.();
            }
          }}
          {...completion.inputProps}
          disabled={!isConnected}
          autoComplete="off"
        />
        {length >= COUNT_FROM_CHARS && (
          <span className={tooLong ? 'chat-send__count chat-send__count--over' : 'chat-send__count'} aria-live="polite">
            {`${length}/${MAX_MESSAGE_CHARS}`}
          </span>
        )}
        <button
          type="button"
          className={pickerOpen ? 'chat-send__emotes chat-send__emotes--open' : 'chat-send__emotes'}
          title="Emotes"
          aria-pressed={pickerOpen}
          onClick={() => setPickerOpen((open) => !open)}
          disabled={!isConnected}
        >
          <SmileyIcon />
        </button>
        <button
          type="submit"
          className="chat-send__send"
          title={slowMode.secondsLeft > 0 ? `Slow mode: ${slowMode.secondsLeft} s` : 'Send'}
          disabled={!canSend}
        >
          {slowMode.secondsLeft > 0 ? <span className="chat-send__wait">{slowMode.secondsLeft}</span> : <PaperPlaneIcon />}
        </button>
      </div>
    </form>
  );
});

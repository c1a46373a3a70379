import { memo, useRef, useState } from 'react';
import type { FormEvent } from 'react';
import { PaperPlaneIcon, SmileyIcon } from '../chatIcons';
import type { ChatSettings } from '../client/chatSettings';
import { EmotePickerPopup } from '../emotes/EmotePickerPopup';
import type { Emote } from '../emotes/emoteTypes';
import { EMOTE_ONLY_NOTE } from './chatModes';
import { ChatModeChips } from './ChatModeChips';
import { useSlowModeWait } from './useSlowModeWait';

export interface ChatSendFormProps {
  /** The panel's channel, for the emote picker. */
  broadcasterId: string;
  isConnected: boolean;
  /** The channel's chat modes, null until known. */
  settings?: ChatSettings | null;
  /** The viewer is the channel's broadcaster, whom no mode holds back. */
  exempt?: boolean;
  /** Resolves when the attempt is over, telling whether the message was sent; failures are the caller's to show. */
  onSend: (text: string) => Promise<boolean>;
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
export const ChatSendForm = memo(function ChatSendForm({ broadcasterId, isConnected, settings = null, exempt = false, onSend }: ChatSendFormProps) {
  const [text, setText] = useState('');
  const [pickerOpen, setPickerOpen] = useState(false);
  const input = useRef<HTMLInputElement>(null);
  const form = useRef<HTMLFormElement>(null);
  const sending = useRef(false);
  const held = exempt ? null : settings;
  const slowMode = useSlowModeWait(held?.slowSeconds ?? null);
  const canSend = isConnected && text.trim() !== '' && slowMode.secondsLeft === 0;
  // Emote-only chat still sends: the viewer may have typed only emotes, which Twitch takes.
  const emoteOnlyNote = held?.emoteOnly === true && text.trim() !== '';

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    // One send at a time: a second Enter while Twitch answers would post the same text twice.
    if (!canSend || sending.current) return;
    sending.current = true;
    const sent = text;
    try {
      if (await onSend(sent)) slowMode.sent();
    } finally {
      sending.current = false;
    }
    // Whatever the outcome; what the user typed while waiting is theirs to keep.
    setText((current) => (current === sent ? '' : current));
    setPickerOpen(false);
  };

  const insertEmote = (emote: Emote) => {
    setText((current) => withEmote(current, emote.name));
    input.current?.focus();
  };

  return (
    <form ref={form} className="chat-send" onSubmit={submit}>
      <ChatModeChips settings={settings} />
      {emoteOnlyNote && (
        <p className="chat-send__note" role="note">
          {EMOTE_ONLY_NOTE}
        </p>
      )}
      <div className="chat-send__row">
      {pickerOpen && (
        <EmotePickerPopup
          anchor={form}
          input={input}
          broadcasterId={broadcasterId}
          onSelectEmote={insertEmote}
          onClose={() => setPickerOpen(false)}
        />
      )}
      <input
        ref={input}
        className="chat-send__input"
        type="text"
        placeholder="Message"
        aria-label="Message"
        value={text}
        onChange={(event) => setText(event.target.value)}
        disabled={!isConnected}
      />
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

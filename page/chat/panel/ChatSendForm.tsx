import { memo, useRef, useState } from 'react';
import type { FormEvent } from 'react';
import { PaperPlaneIcon, SmileyIcon } from '../chatIcons';
import { EmotePickerPopup } from '../emotes/EmotePickerPopup';
import type { Emote } from '../emotes/emoteTypes';
import type { CompletionSource } from './completion';
import { useCompletion } from './useCompletion';

export interface ChatSendFormProps {
  /** The panel's channel, for the emote picker. */
  broadcasterId: string;
  isConnected: boolean;
  /** Resolves when the attempt is over; failures are the caller's to show. */
  onSend: (text: string) => Promise<void>;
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
export const ChatSendForm = memo(function ChatSendForm({ broadcasterId, isConnected, onSend, completions }: ChatSendFormProps) {
  const [text, setText] = useState('');
  const [pickerOpen, setPickerOpen] = useState(false);
  const input = useRef<HTMLInputElement>(null);
  const form = useRef<HTMLFormElement>(null);
  const sending = useRef(false);
  const canSend = isConnected && text.trim() !== '';
  const completion = useCompletion(input, text, setText, completions);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    // One send at a time: a second Enter while Twitch answers would post the same text twice.
    if (!canSend || sending.current) return;
    sending.current = true;
    const sent = text;
    try {
      await onSend(sent);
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
        onKeyDown={completion.onKeyDown}
        {...completion.inputProps}
        disabled={!isConnected}
        autoComplete="off"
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
      <button type="submit" className="chat-send__send" title="Send" disabled={!canSend}>
        <PaperPlaneIcon />
      </button>
    </form>
  );
});

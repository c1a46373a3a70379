import { type KeyboardEvent, type RefObject, useLayoutEffect, useRef, useState } from 'react';
import { type CompletionSource, type Edit, listMatches, listQuery, replaceWord, tabMatches, wordAt } from './completion';

interface Cycle {
  start: number;
  matches: string[];
  index: number;
  /** The input as the last Tab left it: a Tab on anything else starts afresh. */
  edit: Edit;
}

export interface Completion {
  /** The small list under `:` or `@`, empty when closed. */
  items: string[];
  selected: number;
  insert: (value: string) => void;
  onKeyDown: (event: KeyboardEvent<HTMLInputElement>) => void;
  /** Handlers for the input: where the caret is, and whether an input method is composing. */
  inputProps: {
    onSelect: (event: { currentTarget: HTMLInputElement }) => void;
    onCompositionStart: () => void;
    onCompositionEnd: (event: { currentTarget: HTMLInputElement }) => void;
  };
  /** Called with the caret by the input's change handler. */
  caretMoved: (caret: number) => void;
}

/**
 * Completion in the send form. Tab completes the word before the caret, and again cycles through the matches
 * (Shift+Tab back); `:` and two letters, or `@` and a letter, open a list (arrows choose, Enter or Tab inserts,
 * Escape closes). Nothing happens while an input method composes, whose keys are its own.
 */
export function useCompletion(
  input: RefObject<HTMLInputElement | null>,
  text: string,
  setText: (text: string) => void,
  source: () => CompletionSource,
): Completion {
  const [caret, setCaret] = useState(0);
  const [composing, setComposing] = useState(false);
  const [selection, setSelection] = useState({ key: '', index: 0 });
  const [dismissed, setDismissed] = useState<string | null>(null);
  const cycle = useRef<Cycle | null>(null);
  const pendingCaret = useRef<number | null>(null);

  // The caret goes where the completion put it once the new text is in the input.
  useLayoutEffect(() => {
    const at = pendingCaret.current;
    if (at === null || !input.current) return;
    pendingCaret.current = null;
    input.current.setSelectionRange(at, at);
  }, [text, input]);

  const apply = (edit: Edit) => {
    pendingCaret.current = edit.caret;
    setText(edit.text);
    setCaret(edit.caret);
  };

  const query = composing ? null : listQuery(text, Math.min(caret, text.length));
  const key = query ? `${query.kind}:${query.start}:${query.query}` : '';
  const items = query && dismissed !== key ? listMatches(query, source()) : [];
  const selected = selection.key === key ? Math.min(selection.index, Math.max(items.length - 1, 0)) : 0;

  const insert = (value: string) => {
    if (!query) return;
    apply(replaceWord(text, query.start, query.end, value));
    input.current?.focus();
  };

  const tab = (event: KeyboardEvent<HTMLInputElement>) => {
    const at = event.currentTarget.selectionStart ?? text.length;
    const step = event.shiftKey ? -1 : 1;
    const last = cycle.current;
    if (last && last.edit.text === text && last.edit.caret === at) {
      event.preventDefault();
      const index = (last.index + step + last.matches.length) % last.matches.length;
      const edit = replaceWord(text, last.start, last.start + last.matches[last.index].length, last.matches[index]);
      cycle.current = { ...last, index, edit };
      apply(edit);
      return;
    }
    const word = wordAt(text, at);
    const matches = tabMatches(word.prefix, source());
    // Nothing to complete: Tab keeps its usual meaning and moves the focus on.
    if (matches.length === 0) return;
    event.preventDefault();
    const index = event.shiftKey ? matches.length - 1 : 0;
    const edit = replaceWord(text, word.start, word.end, matches[index]);
    cycle.current = { start: word.start, matches, index, edit };
    apply(edit);
  };

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (composing || event.nativeEvent.isComposing || event.key === 'Process') return;
    if (items.length > 0) {
      const move = (by: number) => setSelection({ key, index: (selected + by + items.length) % items.length });
      if (event.key === 'ArrowDown') move(1);
      else if (event.key === 'ArrowUp') move(-1);
      else if (event.key === 'Enter' || event.key === 'Tab') insert(items[selected]);
      else if (event.key === 'Escape') setDismissed(key);
      else return;
      event.preventDefault();
      return;
    }
    if (event.key === 'Tab' && !event.ctrlKey && !event.altKey && !event.metaKey) tab(event);
  };

  return {
    items,
    selected,
    insert,
    onKeyDown,
    inputProps: {
      onSelect: (event) => setCaret(event.currentTarget.selectionStart ?? 0),
      onCompositionStart: () => setComposing(true),
      onCompositionEnd: (event) => {
        setComposing(false);
        setCaret(event.currentTarget.selectionStart ?? 0);
      },
    },
    caretMoved: setCaret,
  };
}

import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { serviceEmote } from '../../test/serviceEmotes';
import { buildEmoteIndex } from '../emotes/emoteMatcher';
import type { ChatLine } from './chatLines';
import { type CompletionSource, listMatches, listQuery, replaceWord, tabMatches } from './completion';
import { completionSource } from './completionSource';
import { ChatSendForm } from './ChatSendForm';

const SOURCE: CompletionSource = {
  emotes: ['catJAM', 'catKISS', 'Kappa', 'KappaPride', 'PogChamp', 'EZ', 'peepoClap', 'Clap', 'monkaS', 'ratJAM', 'cat'],
  names: ['Zed', 'kappaFan', 'Aurora', 'alice'],
};

describe('completion rules', () => {
  it.each<[string, string[]]>([
    ['cat', ['cat', 'catJAM', 'catKISS']],
    ['KAPPA', ['Kappa', 'KappaPride', 'kappaFan']],
    ['@a', ['@Aurora', '@alice']],
    ['@', []],
    ['', []],
    ['zzz', []],
  ])('Tab on %j offers %j', (prefix, offered) => {
    expect(tabMatches(prefix, SOURCE)).toEqual(offered);
  });

  it.each<[string, number, ReturnType<typeof listQuery>]>([
    [':ca', 3, { kind: 'emote', start: 0, end: 3, query: 'ca' }],
    ['hi :jam there', 7, { kind: 'emote', start: 3, end: 7, query: 'jam' }],
    [':c', 2, null],
    ['hi :ca', 5, null],
    ['@a', 2, { kind: 'name', start: 0, end: 2, query: 'a' }],
    ['mail@a', 6, null],
    ['::ca', 4, null],
  ])('the list for %j with the caret at %i', (text, caret, query) => {
    expect(listQuery(text, caret)).toEqual(query);
  });

  it('lists codes that start with the query before those holding it, at most eight', () => {
    expect(listMatches({ kind: 'emote', start: 0, end: 4, query: 'jam' }, SOURCE)).toEqual(['catJAM', 'ratJAM']);
    expect(listMatches({ kind: 'emote', start: 0, end: 3, query: 'ap' }, SOURCE)).toEqual(['Kappa', 'KappaPride', 'peepoClap', 'Clap']);
    const many = { emotes: Array.from({ length: 20 }, (_, i) => `pog${i}`), names: [] };
    expect(listMatches({ kind: 'emote', start: 0, end: 3, query: 'po' }, many)).toHaveLength(8);
  });

  it.each([
    ['at the end', 'hi cat', 3, 6, 'hi catJAM ', 10],
    ['inside a word: the whole word goes', 'hi catxx there', 3, 8, 'hi catJAM there', 10],
    ['before a space already there', 'cat there', 0, 3, 'catJAM there', 7],
  ])('replaces the word %s, the caret after one space', (_, text, start, end, result, caret) => {
    expect(replaceWord(text, start, end, 'catJAM')).toEqual({ text: result, caret });
  });

  it("gathers the viewer's Twitch emotes, the services' codes and the chatters, newest first, each once", () => {
    const line = (name: string) => ({ id: name + Math.random(), userDisplayName: name }) as unknown as ChatLine;
    const notice = { id: 'n', notice: 'Chat was cleared' } as unknown as ChatLine;
    const index = buildEmoteIndex({ bttv: { channel: [serviceEmote('bttv', 'Clap'), serviceEmote('bttv', 'Kappa')], global: [] } }, ['bttv']);
    expect(completionSource(['Kappa'], index, [line('Old'), line('New'), notice, line('Old')])).toEqual({
      emotes: ['Kappa', 'Clap'],
      names: ['Old', 'New'],
    });
  });
});

describe('completion in the send form', () => {
  afterEach(() => cleanup());
  const renderForm = (source: CompletionSource = SOURCE) => {
    render(<ChatSendForm broadcasterId="2001" isConnected onSend={vi.fn(async () => {})} completions={() => source} />);
    return screen.getByRole('textbox', { name: 'Message' }) as HTMLInputElement;
  };
  const type = (input: HTMLInputElement, value: string) => fireEvent.change(input, { target: { value } });
  const press = (input: HTMLInputElement, key: string, extra: object = {}) => fireEvent.keyDown(input, { key, ...extra });
  const options = () => screen.queryAllByRole('option').map((o) => `${o.getAttribute('aria-selected') === 'true' ? '>' : ''}${o.textContent}`);

  it('Tab completes the word before the caret and cycles; Shift+Tab goes back; the caret ends after a space', () => {
    const input = renderForm();
    type(input, 'so cat');
    press(input, 'Tab');
    expect([input.value, input.selectionStart]).toEqual(['so cat ', 7]);
    press(input, 'Tab');
    expect(input.value).toBe('so catJAM ');
    press(input, 'Tab');
    expect(input.value).toBe('so catKISS ');
    press(input, 'Tab');
    expect(input.value).toBe('so cat ');
    press(input, 'Tab', { shiftKey: true });
    expect([input.value, input.selectionStart]).toEqual(['so catKISS ', 11]);
    // Typing on starts a new completion from the new word.
    type(input, 'so catKISS Pog');
    press(input, 'Tab');
    expect(input.value).toBe('so catKISS PogChamp ');
  });

  it('completes a word with the caret inside it as a whole, and leaves Tab alone with nothing to complete', () => {
    const input = renderForm();
    type(input, 'ratxyz more');
    input.setSelectionRange(3, 3);
    fireEvent.select(input);
    press(input, 'Tab');
    expect([input.value, input.selectionStart]).toEqual(['ratJAM more', 7]);
    type(input, 'nothing');
    expect(press(input, 'Tab')).toBe(true);
    expect(input.value).toBe('nothing');
  });

  it('@ and a letter complete names seen in chat, as mentions', () => {
    const input = renderForm();
    type(input, 'hi @al');
    press(input, 'Tab');
    expect(input.value).toBe('hi @alice ');
  });

  it('":" and two letters open a list: arrows choose, Enter inserts without sending, Escape closes', () => {
    const input = renderForm();
    type(input, 'look :c');
    expect(options()).toEqual([]);
    type(input, 'look :ca');
    expect(options()).toEqual(['>cat', 'catJAM', 'catKISS']);
    press(input, 'ArrowDown');
    press(input, 'ArrowDown');
    press(input, 'ArrowDown');
    expect(options()[0]).toBe('>cat');
    press(input, 'ArrowUp');
    expect(options()).toEqual(['cat', 'catJAM', '>catKISS']);
    press(input, 'Enter');
    expect([input.value, input.selectionStart]).toEqual(['look catKISS ', 13]);
    expect(options()).toEqual([]);
    type(input, 'look catKISS :mon');
    expect(options()).toEqual(['>monkaS']);
    press(input, 'Escape');
    expect(options()).toEqual([]);
    expect(input.value).toBe('look catKISS :mon');
    type(input, 'look catKISS :monk');
    press(input, 'Tab');
    expect(input.value).toBe('look catKISS monkaS ');
  });

  it('@ and a letter list names; a click inserts', () => {
    const input = renderForm();
    type(input, '@a');
    expect(options()).toEqual(['>@Aurora', '@alice']);
    fireEvent.pointerDown(screen.getByRole('option', { name: '@alice' }));
    expect(input.value).toBe('@alice ');
  });

  it('does nothing while an input method composes', () => {
    const input = renderForm();
    fireEvent.compositionStart(input);
    type(input, ':ca');
    expect(options()).toEqual([]);
    type(input, 'cat');
    press(input, 'Tab', { isComposing: true });
    expect(input.value).toBe('cat');
    fireEvent.compositionEnd(input);
    press(input, 'Tab');
    expect(input.value).toBe('cat ');
  });
});

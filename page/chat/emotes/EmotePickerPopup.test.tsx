import { act, cleanup, fireEvent, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { captureConsole } from '../../test/consoleLog';
import { installFetch, json } from '../../test/fakeFetch';
import { renderSignedIn } from '../../test/signedIn';
import { NO_COMPLETIONS } from '../panel/completion';
import { ChatSendForm } from '../panel/ChatSendForm';
import { PICKER_MAX_HEIGHT, PICKER_MIN_WIDTH, placePicker } from './pickerPlacement';

const WINDOW = { width: 800, height: 600 };
const box = (left: number, top: number, width: number, height: number) => ({ left, top, right: left + width, bottom: top + height });

describe('placePicker', () => {
  it.each([
    // A wide form low in the window: directly above it, as wide as it.
    ['a wide form', box(100, 500, 400, 40), { left: 100, width: 400, bottom: 108, maxHeight: PICKER_MAX_HEIGHT }],
    // Nine tiles in the smallest window: a chat column of 70 px still gets a whole picker, reaching left.
    ['a narrow form', box(600, 500, 70, 40), { left: 670 - PICKER_MIN_WIDTH, width: PICKER_MIN_WIDTH, bottom: 108, maxHeight: PICKER_MAX_HEIGHT }],
    ['a narrow form at the left edge', box(10, 500, 70, 40), { left: 8, width: PICKER_MIN_WIDTH, bottom: 108, maxHeight: PICKER_MAX_HEIGHT }],
    // Top row: less room above than the picker wants, but enough; it is shortened to fit.
    ['a form with some room above', box(100, 200, 400, 40), { left: 100, width: 400, bottom: 408, maxHeight: 184 }],
    // Hardly any room above and more below: it opens downwards.
    ['a form near the top', box(100, 60, 400, 40), { left: 100, width: 400, top: 108, maxHeight: PICKER_MAX_HEIGHT }],
    // Wider than the window: the window minus its margins.
    ['a form wider than the window', box(-50, 500, 1000, 40), { left: 8, width: 784, bottom: 108, maxHeight: PICKER_MAX_HEIGHT }],
  ])('%s', (_case, anchor, expected) => {
    const place = placePicker(anchor, WINDOW);
    expect(place).toEqual(expected);
    // Whole inside the window.
    const top = place.top ?? WINDOW.height - place.bottom! - place.maxHeight;
    expect(place.left).toBeGreaterThanOrEqual(8);
    expect(place.left + place.width).toBeLessThanOrEqual(WINDOW.width - 8);
    expect(top).toBeGreaterThanOrEqual(8);
    expect(top + place.maxHeight).toBeLessThanOrEqual(WINDOW.height - 8);
  });
});

describe('the picker popup', () => {
  beforeEach(() => {
    captureConsole();
    installFetch(() => json({ data: [] }));
  });
  afterEach(cleanup);

  function openForm() {
    renderSignedIn(
      <>
        <p>Elsewhere</p>
        <input aria-label="Other field" />
        <ChatSendForm broadcasterId="2001" isConnected onSend={async () => {}} completions={() => NO_COMPLETIONS} />
      </>,
    );
    fireEvent.click(screen.getByTitle('Emotes'));
    expect(screen.getByRole('dialog', { name: 'Emotes' })).toBeTruthy();
  }
  const chatInput = () => screen.getByRole('textbox', { name: 'Message' });
  const picker = () => screen.queryByRole('dialog', { name: 'Emotes' });

  it('lies outside the tile, in a layer of the document, placed in window coordinates', () => {
    openForm();
    const layer = picker()!.parentElement!;
    expect(layer.parentElement).toBe(document.body);
    expect(layer.className).toBe('emote-picker-popup');
    expect(layer.style.visibility).toBe('');
  });

  it('Escape closes it and gives the focus back to the chat input', () => {
    openForm();
    const escape = new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true });
    act(() => {
      document.body.dispatchEvent(escape);
    });
    expect(escape.defaultPrevented).toBe(true);
    expect(document.activeElement).toBe(chatInput());
    expect(picker()).toBeNull();
  });

  it('a press outside closes it; on nothing focusable the chat input gets the focus, else what was pressed keeps it', () => {
    openForm();
    const pressed = fireEvent.mouseDown(screen.getByText('Elsewhere'));
    expect(pressed).toBe(false);
    expect(picker()).toBeNull();
    expect(document.activeElement).toBe(chatInput());

    fireEvent.click(screen.getByTitle('Emotes'));
    expect(fireEvent.mouseDown(screen.getByLabelText('Other field'))).toBe(true);
    expect(picker()).toBeNull();
  });

  it('a press inside it or on its own form leaves it open; the emote button still closes it', () => {
    openForm();
    fireEvent.mouseDown(screen.getByText('Emotes', { selector: 'h3' }));
    fireEvent.mouseDown(chatInput());
    expect(picker()).toBeTruthy();
    fireEvent.mouseDown(screen.getByTitle('Emotes'));
    fireEvent.click(screen.getByTitle('Emotes'));
    expect(picker()).toBeNull();
  });

  it('its close button gives the focus back to the chat input', () => {
    openForm();
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(picker()).toBeNull();
    expect(document.activeElement).toBe(chatInput());
  });
});

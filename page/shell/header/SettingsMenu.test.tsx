import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { SWITCHES_KEY, enabledEmoteServices } from '../settings/emoteServiceSwitches';
import { chatTimingSwitch } from '../settings/storedSwitch';
import { SettingsMenu } from './SettingsMenu';

afterEach(() => cleanup());

const switches = () =>
  within(screen.getByRole('group', { name: 'Emote services' }))
    .getAllByRole('switch')
    .map((s) => [s.parentElement!.textContent, (s as HTMLInputElement).checked]);
const open = () => fireEvent.click(screen.getByTitle('Settings'));

describe('SettingsMenu', () => {
  it('opens one switch per service, all on at first; a switch is stored and applies at once', () => {
    render(<SettingsMenu />);
    expect(screen.queryByRole('dialog')).toBeNull();
    open();
    expect(switches()).toEqual([['7TV', true], ['BetterTTV', true], ['FrankerFaceZ', true]]);
    fireEvent.click(screen.getByRole('switch', { name: 'BetterTTV' }));
    expect(switches()[1]).toEqual(['BetterTTV', false]);
    expect(JSON.parse(window.localStorage.getItem(SWITCHES_KEY)!)).toEqual(['bttv']);
    expect(enabledEmoteServices()).toEqual(['seventv', 'ffz']);
    fireEvent.click(screen.getByRole('switch', { name: 'BetterTTV' }));
    expect(enabledEmoteServices()).toEqual(['seventv', 'bttv', 'ffz']);
  });

  it('closes on Escape, on a press outside and on its button, and stays open for presses inside', () => {
    render(<SettingsMenu />);
    open();
    fireEvent.pointerDown(screen.getByRole('switch', { name: '7TV' }));
    expect(screen.getByRole('dialog')).toBeTruthy();
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();
    open();
    fireEvent.pointerDown(document.body);
    expect(screen.queryByRole('dialog')).toBeNull();
    open();
    open();
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it.each([
    ['switches stored earlier', JSON.stringify(['ffz', 'seventv']), [false, true, false]],
    ['a stored value that is not a list', '{"seventv":false}', [true, true, true]],
    ['a stored value that is not JSON', 'off', [true, true, true]],
  ])('reads %s', (_, stored, checked) => {
    window.localStorage.setItem(SWITCHES_KEY, stored);
    render(<SettingsMenu />);
    open();
    expect(switches().map(([, on]) => on)).toEqual(checked);
  });

  it('follows a change made by another document of the page', () => {
    render(<SettingsMenu />);
    open();
    act(() => {
      window.localStorage.setItem(SWITCHES_KEY, JSON.stringify(['seventv']));
      window.dispatchEvent(new StorageEvent('storage', { key: SWITCHES_KEY }));
    });
    expect(switches()[0]).toEqual(['7TV', false]);
  });

  it('holds "Time chat to the video", on until switched off, and stores it', () => {
    render(<SettingsMenu />);
    open();
    const timing = screen.getByRole('switch', { name: 'Time chat to the video' }) as HTMLInputElement;
    expect([timing.checked, chatTimingSwitch.get()]).toEqual([true, true]);
    fireEvent.click(timing);
    expect([timing.checked, chatTimingSwitch.get()]).toEqual([false, false]);
    cleanup();
    render(<SettingsMenu />);
    open();
    expect((screen.getByRole('switch', { name: 'Time chat to the video' }) as HTMLInputElement).checked).toBe(false);
    window.localStorage.clear();
  });
});

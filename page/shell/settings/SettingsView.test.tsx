import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { RECENT_MESSAGES_KEY, recentMessagesEnabled } from './recentMessagesSetting';
import { SettingsView } from './SettingsView';

afterEach(() => {
  cleanup();
  window.localStorage.clear();
});

describe('the recent messages switch', () => {
  it('is on by default, says what it sends to whom, and is kept when turned off and on', () => {
    render(<SettingsView />);
    const toggle = screen.getByRole('switch', { name: 'Show recent messages when a chat opens' }) as HTMLInputElement;
    expect(toggle.checked).toBe(true);
    expect(screen.getByText(/sends its channel's name to recent-messages\.robotty\.de, a public service outside Twitch/)).toBeTruthy();

    fireEvent.click(toggle);
    expect([toggle.checked, window.localStorage.getItem(RECENT_MESSAGES_KEY), recentMessagesEnabled()]).toEqual([false, 'true', false]);
    fireEvent.click(toggle);
    expect([toggle.checked, window.localStorage.getItem(RECENT_MESSAGES_KEY), recentMessagesEnabled()]).toEqual([true, null, true]);
  });
});

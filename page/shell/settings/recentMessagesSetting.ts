import { useSyncExternalStore } from 'react';
import { storedSettingListeners } from './storedSettingListeners';

/** The public service that keeps channels' last chat messages, compiled in like Twitch's endpoints. */
export const RECENT_MESSAGES_BASE = import.meta.env.RECENT_MESSAGES_BASE;

/** The service's host, as the switch names it to the user. */
export function recentMessagesHost(): string {
  try {
    return new URL(RECENT_MESSAGES_BASE).host;
  } catch {
    return RECENT_MESSAGES_BASE;
  }
}

/** Web Storage key of the switch; on until the user turns it off. */
export const RECENT_MESSAGES_KEY = 'tessellon_recent_messages_off';

const listeners = storedSettingListeners();

/** Whether a chat opening asks the recent-messages service for the channel's last messages. */
export function recentMessagesEnabled(): boolean {
  try {
    return window.localStorage.getItem(RECENT_MESSAGES_KEY) !== 'true';
  } catch {
    return true;
  }
}

export function setRecentMessagesEnabled(on: boolean): void {
  try {
    if (on) window.localStorage.removeItem(RECENT_MESSAGES_KEY);
    else window.localStorage.setItem(RECENT_MESSAGES_KEY, 'true');
  } catch (error) {
    console.warn('Could not store the recent messages switch:', error);
  }
  listeners.notify();
}


export function useRecentMessagesEnabled(): boolean {
  return useSyncExternalStore(listeners.subscribe, recentMessagesEnabled, recentMessagesEnabled);
}

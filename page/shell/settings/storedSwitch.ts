import { useCallback, useSyncExternalStore } from 'react';

export interface StoredSwitch {
  /** The switch as stored, or its default when nothing (or nothing readable) is stored. */
  get(): boolean;
  set(on: boolean): void;
  /** The switch, redrawn wherever it is used when it changes. */
  use(): [boolean, (on: boolean) => void];
}

/** One on/off setting kept in the page's local storage under `key`. */
export function storedSwitch(key: string, defaultOn: boolean): StoredSwitch {
  const listeners = new Set<() => void>();
  const get = () => {
    try {
      const raw = window.localStorage.getItem(key);
      return raw === 'true' ? true : raw === 'false' ? false : defaultOn;
    } catch {
      return defaultOn;
    }
  };
  const set = (on: boolean) => {
    try {
      window.localStorage.setItem(key, String(on));
    } catch (error) {
      console.warn('Could not store a setting:', key, error);
    }
    for (const listener of listeners) listener();
  };
  const subscribe = (listener: () => void) => {
    listeners.add(listener);
    // Another document of the page's origin changing the setting.
    window.addEventListener('storage', listener);
    return () => {
      listeners.delete(listener);
      window.removeEventListener('storage', listener);
    };
  };
  return {
    get,
    set,
    use() {
      const on = useSyncExternalStore(subscribe, get, get);
      return [on, useCallback((value: boolean) => set(value), [])];
    },
  };
}

/** "Time chat to the video": each tile's chat waits for its picture. */
export const chatTimingSwitch = storedSwitch('tessellon_time_chat_to_video', true);

/** "Follow raids by themselves": a tile whose channel raids shows the raided channel at once. */
export const followRaidsSwitch = storedSwitch('tessellon_follow_raids', false);

import { invokeCommand } from '../host/invokeCommand';

export const ACCESS_TOKEN_KEY = 'twitch_access_token';
export const REFRESH_TOKEN_KEY = 'twitch_refresh_token';
export type TokenKey = typeof ACCESS_TOKEN_KEY | typeof REFRESH_TOKEN_KEY;

const TOKEN_KEYS: readonly TokenKey[] = [ACCESS_TOKEN_KEY, REFRESH_TOKEN_KEY];

// Failures name the command and the key only: values are secrets.
function logFailure(command: string, key: TokenKey, error: unknown): void {
  console.error(`Token store: ${command} failed for ${key}:`, error);
}

function readWebStorage(key: TokenKey): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

function removeWebStorage(key: TokenKey): void {
  try {
    window.localStorage.removeItem(key);
  } catch {
    // Storage that cannot be read held nothing to move.
  }
}

/** The two Twitch tokens, kept by the host in the desktop secret store. */
export const TokenStore = {
  async get(key: TokenKey): Promise<string | null> {
    try {
      const value = await invokeCommand('get_stored_token', { key });
      return typeof value === 'string' ? value : null;
    } catch (error) {
      logFailure('get_stored_token', key, error);
      return null;
    }
  },

  async set(key: TokenKey, value: string): Promise<void> {
    try {
      await invokeCommand('set_stored_token', { key, value });
    } catch (error) {
      logFailure('set_stored_token', key, error);
    }
  },

  /** Yields whether the store answered that nothing is stored under `key` any more. */
  async remove(key: TokenKey): Promise<boolean> {
    try {
      await invokeCommand('remove_stored_token', { key });
      return true;
    } catch (error) {
      logFailure('remove_stored_token', key, error);
      return false;
    }
  },

  /** Moves tokens that older versions kept in Web Storage into the store; yields the values found. */
  async migrateFromWebStorage(): Promise<Partial<Record<TokenKey, string>>> {
    const found: Partial<Record<TokenKey, string>> = {};
    for (const key of TOKEN_KEYS) {
      const value = readWebStorage(key);
      if (value === null) continue;
      found[key] = value;
      await TokenStore.set(key, value);
      removeWebStorage(key);
    }
    return found;
  },
};

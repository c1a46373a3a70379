/**
 * The sign that a sign-out has not yet removed both tokens from the secret store. It is no secret, so it lives in
 * the page's Web Storage, which the page can read at start before it asks the store for anything: while it is set,
 * no start signs in with what is stored.
 */
const MARKER_KEY = 'tessellon.signOutPending';

export const SignOutMarker = {
  isSet(): boolean {
    try {
      return window.localStorage.getItem(MARKER_KEY) !== null;
    } catch {
      return false;
    }
  },

  set(): void {
    try {
      window.localStorage.setItem(MARKER_KEY, '1');
    } catch (error) {
      console.warn('Could not keep the sign-out pending:', error);
    }
  },

  clear(): void {
    try {
      window.localStorage.removeItem(MARKER_KEY);
    } catch {
      // Storage that cannot be written holds no marker either.
    }
  },
};

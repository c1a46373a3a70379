/** How a session ended: the user signed out, or a token Twitch no longer takes was dropped. */
export type SessionEnd = 'signed-out' | 'token-dropped';

type SessionEndListener = (reason: SessionEnd) => void;

const listeners = new Set<SessionEndListener>();

/**
 * Tells `listener` whenever the session ends, so that what belongs to the signed-in user (the emote catalogue, for
 * one) is forgotten without the session knowing who keeps it. Returns the function that stops listening.
 */
export function onSessionEnded(listener: SessionEndListener): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

/** Called by the session; a listener that throws is logged and keeps no other from hearing it. */
export function announceSessionEnded(reason: SessionEnd): void {
  for (const listener of listeners) {
    try {
      listener(reason);
    } catch (error) {
      console.error('Session end listener failed:', error);
    }
  }
}

import { TwitchRequestError } from '../twitch/helix';
import { TwitchUnreachableError } from '../twitch/identity';

/**
 * Why a sign-in ended without a session, as the sign-in screen tells it. The kinds are told apart by what Twitch
 * sent (no reply, a status, its error shape), never by the English of its messages; `twitchWords` is Twitch's own
 * `message`, shown as given.
 */
export type SignInFailure =
  | { kind: 'unreachable' }
  | { kind: 'client-refused'; twitchWords: string }
  | { kind: 'twitch-refused'; status: number; twitchWords: string | null }
  | { kind: 'unreadable-reply' }
  | { kind: 'code-expired' }
  | { kind: 'code-invalid' }
  | { kind: 'access-denied' }
  | { kind: 'account-not-loaded' }
  | { kind: 'scopes-missing' }
  | { kind: 'keyring-refused' };

/** Statuses with which Twitch refuses the device request itself; it carries nothing but the app's client id. */
const CLIENT_REFUSAL_STATUSES = new Set([400, 401, 403]);

/** Twitch's words are shown in one short line: longer ones are cut. */
const MAX_WORDS = 120;

function shortWords(words: string | undefined): string | null {
  const trimmed = words?.trim();
  if (!trimmed) return null;
  return trimmed.length > MAX_WORDS ? `${trimmed.slice(0, MAX_WORDS - 1)}…` : trimmed;
}

/** Whether `error`, or an error it was caused by, is of `type`. */
function causeOf<T extends Error>(error: unknown, type: new (...args: never[]) => T): T | null {
  for (let e = error; e instanceof Error; e = e.cause) if (e instanceof type) return e;
  return null;
}

/** Why the request for a device code failed: no answer, a refusal (of the client id or other), or a bad reply. */
export function deviceRequestFailure(error: unknown): SignInFailure {
  if (causeOf(error, TwitchUnreachableError)) return { kind: 'unreachable' };
  const refusal = causeOf(error, TwitchRequestError);
  if (!refusal) return { kind: 'unreadable-reply' };
  const twitchWords = shortWords(refusal.twitchMessage);
  if (CLIENT_REFUSAL_STATUSES.has(refusal.status) && twitchWords !== null) return { kind: 'client-refused', twitchWords };
  return { kind: 'twitch-refused', status: refusal.status, twitchWords };
}

/** Twitch's documented answer to a token request for a code it does not (or no longer) know. */
const INVALID_DEVICE_CODE = 'invalid device code';

/** Why a token request was refused with a 400 that is neither "wait" nor a known end of the sign-in. */
export function pollRefusal(message: string | null): SignInFailure {
  if (message === INVALID_DEVICE_CODE) return { kind: 'code-invalid' };
  return { kind: 'twitch-refused', status: 400, twitchWords: shortWords(message ?? undefined) };
}

/** The line under the sign-in button: what happened and what to do. */
export function signInFailureText(failure: SignInFailure): string {
  switch (failure.kind) {
    case 'unreachable':
      return "Can't reach Twitch. Check your connection and try again.";
    case 'client-refused':
      return `Twitch doesn't accept this app's client ID ("${failure.twitchWords}"). Update Tessellon or report this to its developers.`;
    case 'twitch-refused':
      return failure.twitchWords === null
        ? `Twitch refused the sign-in (status ${failure.status}). Try again later.`
        : `Twitch says: "${failure.twitchWords}". Try again later.`;
    case 'unreadable-reply':
      return 'Twitch sent a reply the app could not read. Try again later.';
    case 'code-expired':
      return 'The code expired before it was entered. Log in again for a new code.';
    case 'code-invalid':
      return 'Twitch no longer accepts this code. Log in again for a new code.';
    case 'access-denied':
      return 'Access was denied on Twitch. Log in again if you want to sign in.';
    case 'account-not-loaded':
      return 'Twitch signed you in, but your account could not be loaded. Try again.';
    case 'scopes-missing':
      return 'Tessellon needs new permissions: sign in again';
    case 'keyring-refused':
      return "Couldn't remove your sign-in from the keyring";
  }
}

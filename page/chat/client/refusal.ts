import type { TwitchRequestError } from '../../shell/twitch/helix';

/** Twitch's JSON refusal body and its `message` ('' when there is none); throws when the body is not JSON. */
export function readRefusal(error: TwitchRequestError): { body: unknown; message: string } {
  const body: unknown = JSON.parse(error.body);
  const message =
    body !== null && typeof body === 'object' && typeof (body as { message?: unknown }).message === 'string'
      ? (body as { message: string }).message
      : '';
  return { body, message };
}

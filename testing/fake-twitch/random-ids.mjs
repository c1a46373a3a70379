import { randomBytes, randomUUID } from 'node:crypto';

const LOWER_ALNUM = 'abcdefghijklmnopqrstuvwxyz0123456789';
const USER_CODE_LETTERS = 'ABCDEFGHJKLMNPQRSTUVWXYZ';

/** @param {number} length @param {string} [alphabet] */
export function randomString(length, alphabet = LOWER_ALNUM) {
  let out = '';
  for (const byte of randomBytes(length)) out += alphabet[byte % alphabet.length];
  return out;
}

/** Access and refresh tokens look like Twitch's: 30 lower-case letters and digits. */
export const randomToken = () => randomString(30);
export const randomDeviceCode = () => randomString(40);
export const randomUserCode = () => randomString(8, USER_CODE_LETTERS);
export const randomSessionId = () => randomBytes(21).toString('base64url');
export const randomId = () => randomUUID();

export const nowIso = () => new Date().toISOString();

import { CLIP_LOOKS } from './player-clip.mjs';
import { controlError } from './http-io.mjs';

/**
 * Behaviour settings; all can be given to startFakeTwitch and changed later with configure().
 * deviceInterval null leaves `interval` out of the device reply; 0 disables a timer-driven behaviour.
 */
export const DEFAULT_CONFIG = Object.freeze({
  deviceInterval: 5,
  deviceExpiresIn: 1800,
  verificationUri: 'https://www.twitch.tv/activate',
  tokenExpiresIn: 14400,
  refreshOmitsRefreshToken: false,
  refreshTokenExpiresIn: 30 * 24 * 3600,
  strictValidation: false,
  validationMaxAgeSeconds: 3600 + 300,
  keepaliveTimeoutSeconds: 10,
  keepaliveIntervalMs: 8000,
  welcomeTimeoutMs: 10000,
  reconnectGraceMs: 30000,
  userEmotesPageSize: 4,
  playerRefusesUnmute: false,
  playerClipDir: null,
  playerClipLooks: Object.freeze({}),
  // Twitch's documented least size of an embedded player for it to start by itself ("at least 400x300 pixels").
  playerMinSize: Object.freeze({ width: 400, height: 300 }),
  playerScript: 'standard',
  playerQueuesEarlyCalls: false,
  playerHasDestroy: false,
  helixRatePoints: 800,
});

const count = (min = 0) => (v) => Number.isInteger(v) && v >= min;
const RULES = {
  deviceInterval: [(v) => v === null || count()(v), 'null or a non-negative integer'],
  deviceExpiresIn: [count(), 'a non-negative integer'],
  verificationUri: [(v) => typeof v === 'string' && /^https?:\/\/[^?#]+$/.test(v), 'an http(s) address without query'],
  tokenExpiresIn: [count(1), 'a positive integer'],
  refreshOmitsRefreshToken: [(v) => typeof v === 'boolean', 'a boolean'],
  refreshTokenExpiresIn: [count(1), 'a positive integer'],
  strictValidation: [(v) => typeof v === 'boolean', 'a boolean'],
  validationMaxAgeSeconds: [count(1), 'a positive integer'],
  keepaliveTimeoutSeconds: [(v) => count(10)(v) && v <= 600, 'an integer from 10 to 600'],
  keepaliveIntervalMs: [count(), 'a non-negative integer'],
  welcomeTimeoutMs: [count(), 'a non-negative integer'],
  reconnectGraceMs: [count(), 'a non-negative integer'],
  userEmotesPageSize: [count(1), 'a positive integer'],
  playerRefusesUnmute: [(v) => typeof v === 'boolean', 'a boolean'],
  playerClipDir: [(v) => v === null || (typeof v === 'string' && v.length > 0), 'null or a directory path'],
  playerClipLooks: [
    (v) => v !== null && typeof v === 'object' && !Array.isArray(v) && Object.values(v).every((look) => count()(look) && look < CLIP_LOOKS),
    `an object of channel logins and looks below ${CLIP_LOOKS}`,
  ],
  playerMinSize: [
    (v) => v !== null && typeof v === 'object' && count(1)(v.width) && count(1)(v.height) && Object.keys(v).length === 2,
    'an object of a positive integer width and height',
  ],
  playerScript: [(v) => v === 'standard' || v === 'hostile', '"standard" or "hostile"'],
  playerQueuesEarlyCalls: [(v) => typeof v === 'boolean', 'a boolean'],
  playerHasDestroy: [(v) => typeof v === 'boolean', 'a boolean'],
  helixRatePoints: [count(1), 'a positive integer'],
};

/** @param {object} base @param {object} changes @returns {typeof DEFAULT_CONFIG} */
export function mergeConfig(base, changes) {
  if (changes === null || typeof changes !== 'object') throw controlError('settings must be an object');
  for (const [key, value] of Object.entries(changes)) {
    const rule = RULES[key];
    if (!rule) throw controlError(`unknown setting ${key}`);
    if (!rule[0](value)) throw controlError(`${key} must be ${rule[1]}`);
  }
  return Object.freeze({ ...base, ...changes });
}

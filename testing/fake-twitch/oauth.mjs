import { controlError, helixError, oauthError, parseFormBody } from './http-io.mjs';
import { randomDeviceCode, randomToken, randomUserCode } from './random-ids.mjs';

/** What the page asks for; tokens issued directly by control carry these unless told otherwise. */
export const DEFAULT_SCOPES = ['user:read:follows', 'user:read:chat', 'user:write:chat', 'user:read:emotes'];

const DEVICE_GRANT = 'urn:ietf:params:oauth:grant-type:device_code';

/**
 * The identity service: device authorization grant, token polling, refresh, validate, revoke,
 * and the token check that Helix requests go through.
 */
export class OAuthService {
  /** @type {Map<string, {userId: string, scopes: string[], expiresAt: number, validatedAt: number | null}>} */ #accessTokens = new Map();
  /** @type {Map<string, {userId: string, scopes: string[], issuedAt: number}>} */ #refreshTokens = new Map();
  /** @type {Map<string, object>} */ #grants = new Map();
  /** @type {{message: string, remaining: number}[]} */ #pollReplies = [];

  /**
   * @param {{clientId: string, data: import('./twitch-data.mjs').TwitchData, config: () => object,
   *   clock: import('./clock.mjs').ServiceClock, onAccessTokenRevoked: (token: string) => void}} deps
   */
  constructor({ clientId, data, config, clock, onAccessTokenRevoked }) {
    this.clientId = clientId;
    this.data = data;
    this.config = config;
    this.clock = clock;
    this.onAccessTokenRevoked = onAccessTokenRevoked;
  }

  reset() {
    this.#accessTokens.clear();
    this.#refreshTokens.clear();
    this.#grants.clear();
    this.#pollReplies = [];
  }

  routes() {
    return [
      { method: 'POST', path: '/oauth2/device', handler: (ctx) => this.#device(this.#form(ctx)) },
      { method: 'POST', path: '/oauth2/token', handler: (ctx) => this.#token(this.#form(ctx)) },
      { method: 'POST', path: '/oauth2/revoke', handler: (ctx) => this.#revoke(this.#form(ctx)) },
      { method: 'GET', path: '/oauth2/validate', handler: (ctx) => this.#validate(ctx.headers) },
      // Where a `verificationUri` on this service leads: no one enters codes here; whoever runs the service approves them.
      {
        method: 'GET',
        path: '/activate',
        handler: () => ({
          text: '<!doctype html><meta charset="utf-8"><title>Activate</title><p>This stand-in for Twitch approves device codes itself: go back to the app.</p>',
          contentType: 'text/html; charset=utf-8',
        }),
      },
    ];
  }

  #form(ctx) {
    const form = parseFormBody(ctx.headers, ctx.rawBody, ctx.url.searchParams);
    if (!form.client_id) throw oauthError(400, 'missing client id');
    if (form.client_id !== this.clientId) throw oauthError(400, 'invalid client');
    return form;
  }

  #device(form) {
    if (typeof form.scopes !== 'string') throw oauthError(400, 'missing scopes');
    const { deviceInterval, deviceExpiresIn } = this.config();
    const grant = {
      deviceCode: randomDeviceCode(),
      userCode: randomUserCode(),
      scopes: form.scopes.split(' ').filter(Boolean),
      expiresAt: this.clock.now() + deviceExpiresIn * 1000,
      state: 'pending',
      userId: null,
      polls: 0,
    };
    this.#grants.set(grant.deviceCode, grant);
    const json = {
      device_code: grant.deviceCode,
      expires_in: deviceExpiresIn,
      user_code: grant.userCode,
      verification_uri: `${this.config().verificationUri}?public=true&device-code=${grant.userCode}`,
    };
    if (deviceInterval !== null) json.interval = deviceInterval;
    return { json };
  }

  #token(form) {
    if (form.grant_type === DEVICE_GRANT) return this.#pollDevice(form);
    if (form.grant_type === 'refresh_token') return this.#refresh(form);
    throw oauthError(400, 'unsupported grant type');
  }

  #pollDevice(form) {
    // Twitch marks the scopes required on the token request too; a poll without them is refused before the code
    // is looked at, so it neither counts nor spends the code.
    if (typeof form.scopes !== 'string' || form.scopes.trim() === '') throw oauthError(400, 'missing scopes');
    const grant = this.#grants.get(form.device_code);
    if (!grant || grant.state === 'used') throw oauthError(400, 'invalid device code');
    grant.polls += 1;
    if (grant.state === 'pending' && this.clock.now() >= grant.expiresAt) grant.state = 'expired';
    if (grant.state === 'expired') throw oauthError(400, 'expired_token');
    if (grant.state === 'denied') throw oauthError(400, 'access_denied');
    const queued = this.#pollReplies[0];
    if (queued) {
      queued.remaining -= 1;
      if (queued.remaining <= 0) this.#pollReplies.shift();
      throw oauthError(400, queued.message);
    }
    if (grant.state === 'pending') throw oauthError(400, 'authorization_pending');
    grant.state = 'used';
    return { json: this.#issue(grant.userId, grant.scopes, { validated: true }) };
  }

  #refresh(form) {
    const record = this.#refreshTokens.get(form.refresh_token);
    if (!record) throw oauthError(400, 'Invalid refresh token');
    // A refresh token left unused too long (30 days on Twitch) has expired.
    if (this.clock.now() >= record.issuedAt + this.config().refreshTokenExpiresIn * 1000) {
      this.#refreshTokens.delete(form.refresh_token);
      throw oauthError(400, 'Invalid refresh token');
    }
    const omit = this.config().refreshOmitsRefreshToken;
    // A reply without a new refresh token leaves the old one as the only one the client has.
    if (!omit) this.#refreshTokens.delete(form.refresh_token);
    const json = this.#issue(record.userId, record.scopes, { validated: true });
    if (omit) {
      // The old refresh token stays the one in use: its unused time starts again.
      record.issuedAt = this.clock.now();
      this.#refreshTokens.delete(json.refresh_token);
      delete json.refresh_token;
    }
    return { json };
  }

  /**
   * Tokens handed out by a sign-in or a refresh count as validated when made: the client has just had them from
   * Twitch. Tokens of `issueTokens` stand for ones stored by an earlier run and count as not validated.
   */
  #issue(userId, scopes, { validated }) {
    const access = randomToken();
    const refresh = randomToken();
    const now = this.clock.now();
    // The lifetime is the setting's when the token is made: changing it later leaves issued tokens as they are.
    const expiresIn = this.config().tokenExpiresIn;
    this.#accessTokens.set(access, { userId, scopes, expiresAt: now + expiresIn * 1000, validatedAt: validated ? now : null });
    this.#refreshTokens.set(refresh, { userId, scopes, issuedAt: now });
    return { access_token: access, refresh_token: refresh, expires_in: expiresIn, scope: scopes, token_type: 'bearer' };
  }

  #revoke(form) {
    if (!form.token) throw oauthError(400, 'missing oauth token');
    if (!this.#forget(form.token)) throw oauthError(400, 'Invalid token');
    return { status: 200 };
  }

  /** Makes a token unknown; an access token's EventSub subscriptions go with it. @returns {boolean} whether it was known */
  #forget(token) {
    const access = this.#accessTokens.delete(token);
    if (access) this.onAccessTokenRevoked(token);
    return this.#refreshTokens.delete(token) || access;
  }

  #validate(headers) {
    const match = /^(?:OAuth|Bearer) (\S+)$/i.exec(headers.authorization ?? '');
    if (!match) throw oauthError(401, 'missing authorization token');
    const record = this.#liveAccessToken(match[1]);
    if (!record) throw oauthError(401, 'invalid access token');
    record.validatedAt = this.clock.now();
    return {
      json: {
        client_id: this.clientId,
        login: this.data.users.get(record.userId)?.login ?? '',
        scopes: record.scopes,
        user_id: record.userId,
        expires_in: this.#expiresIn(record),
      },
    };
  }

  #expiresIn(record) {
    return Math.max(0, Math.floor((record.expiresAt - this.clock.now()) / 1000));
  }

  /** The record of an access token that is known and has not expired. */
  #liveAccessToken(token) {
    const record = this.#accessTokens.get(token);
    return record && this.clock.now() < record.expiresAt ? record : undefined;
  }

  /**
   * The token and client checks of every Helix request.
   * @returns {{token: string, userId: string, scopes: string[]}}
   */
  authenticate(headers, requiredScope) {
    const match = /^Bearer (\S+)$/.exec(headers.authorization ?? '');
    const record = match && this.#liveAccessToken(match[1]);
    if (!record || !this.#recentlyValidated(record)) throw helixError(401, 'Invalid OAuth token');
    const clientId = headers['client-id'];
    if (!clientId) throw helixError(401, 'Client ID is missing');
    if (clientId !== this.clientId) throw helixError(401, 'Client ID and OAuth token do not match');
    if (requiredScope && !record.scopes.includes(requiredScope)) throw helixError(401, `Missing scope: ${requiredScope}`);
    return { token: match[1], userId: record.userId, scopes: record.scopes };
  }

  /**
   * Twitch asks apps to validate their token at start and every hour. With `strictValidation` Helix holds them to
   * it: a token not validated within `validationMaxAgeSeconds` (an hour and a grace) is refused.
   */
  #recentlyValidated(record) {
    const { strictValidation, validationMaxAgeSeconds } = this.config();
    if (!strictValidation) return true;
    return record.validatedAt !== null && this.clock.now() < record.validatedAt + validationMaxAgeSeconds * 1000;
  }

  // Control calls.

  #userId(userId) {
    const id = String(userId ?? '');
    if (!this.data.users.has(id)) throw controlError(`unknown user ${JSON.stringify(userId)}: seed the user first`);
    return id;
  }

  /** Picks a grant by device code or user code; by default the newest pending one. */
  #grant({ deviceCode, userCode } = {}) {
    const grants = [...this.#grants.values()];
    const grant =
      deviceCode !== undefined || userCode !== undefined
        ? grants.find((g) => g.deviceCode === deviceCode || g.userCode === userCode)
        : grants.reverse().find((g) => g.state === 'pending');
    if (!grant) throw controlError('no such pending device code', 404);
    return grant;
  }

  approveDevice({ userId, ...which } = {}) {
    const grant = this.#grant(which);
    grant.userId = this.#userId(userId);
    grant.state = 'approved';
    return { userCode: grant.userCode };
  }

  denyDevice(which = {}) {
    const grant = this.#grant(which);
    grant.state = 'denied';
    return { userCode: grant.userCode };
  }

  expireDevice(which = {}) {
    const grant = this.#grant(which);
    grant.state = 'expired';
    return { userCode: grant.userCode };
  }

  /** The next token polls (of any device code) answer 400 with this message. */
  setPollReply({ message, times = 1, sticky = false } = {}) {
    if (typeof message !== 'string' || message === '') throw controlError('setPollReply needs a message');
    if (!sticky && !(Number.isInteger(times) && times >= 1)) throw controlError('times must be a positive integer');
    this.#pollReplies.push({ message, remaining: sticky ? Infinity : times });
    return {};
  }

  clearPollReplies() {
    this.#pollReplies = [];
    return {};
  }

  listDeviceGrants() {
    return [...this.#grants.values()].map(({ userCode, scopes, expiresAt, state, userId, polls }) => ({
      userCode, scopes, expiresAt: new Date(expiresAt).toISOString(), state, userId, polls,
    }));
  }

  /** Tokens as an earlier run would have stored them: `validated` makes them count as validated now. */
  issueTokens({ userId, scopes = DEFAULT_SCOPES, validated = false } = {}) {
    if (!Array.isArray(scopes) || !scopes.every((s) => typeof s === 'string')) throw controlError('scopes must be a list of strings');
    if (typeof validated !== 'boolean') throw controlError('validated must be a boolean');
    return this.#issue(this.#userId(userId), [...scopes], { validated });
  }

  /** Makes an access or refresh token unknown, so it answers 401 (access) or "Invalid refresh token". */
  revokeToken({ token } = {}) {
    if (!this.#forget(token)) throw controlError('unknown token', 404);
    return {};
  }
}

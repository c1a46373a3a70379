import { afterEach, describe, expect, it } from 'vitest';
import { json, installFetch } from '../../test/fakeFetch';
import { TWITCH_API_BASE, TWITCH_CLIENT_ID } from './endpoints';
import { TwitchRequestError, helixJson, helixRequest, setTokenRenewer } from './helix';

describe('helixRequest', () => {
  it('sends the bearer token and client id, and repeats array query values', async () => {
    const sent = installFetch(() => json({ data: [] }));

    await helixJson('/helix/users', 'tok', { query: { id: ['1', '2'], first: 10, after: undefined } });

    expect(sent[0].url.origin + sent[0].path).toBe(`${TWITCH_API_BASE}/helix/users`);
    expect(sent[0].url.search).toBe('?id=1&id=2&first=10');
    expect(sent[0].headers).toEqual({ authorization: 'Bearer tok', 'client-id': TWITCH_CLIENT_ID });
  });

  it('adds Content-Type only for a JSON body', async () => {
    const sent = installFetch(() => json({ data: [{ id: 'sub' }] }));
    const body = { type: 'channel.chat.message', version: '1' };

    await helixRequest('/helix/eventsub/subscriptions', 'tok', { method: 'POST', json: body });

    expect(sent[0].method).toBe('POST');
    expect(sent[0].headers['content-type']).toBe('application/json');
    expect(JSON.parse(sent[0].body!)).toEqual(body);
  });

  it.each([
    [200, true],
    [204, true],
    [299, true],
    [300, false],
    [304, false],
    [401, false],
    [500, false],
  ])('status %i succeeds: %s', async (status, succeeds) => {
    installFetch(() => new Response(status === 204 || status === 304 ? null : '{"message":"nope"}', { status }));
    const outcome = helixRequest('/helix/streams', 'tok');
    if (succeeds) {
      await expect(outcome).resolves.toHaveProperty('status', status);
    } else {
      await expect(outcome).rejects.toMatchObject({ name: 'TwitchRequestError', status });
    }
  });

  it('keeps the failure body so callers can report Twitch\'s message', async () => {
    installFetch(() => json({ error: 'Bad Request', status: 400, message: 'The sender must be the user' }, 400));
    const error = await helixRequest('/helix/chat/messages', 'tok', { method: 'POST', json: {} }).catch((e) => e);

    expect(error).toBeInstanceOf(TwitchRequestError);
    expect((error as TwitchRequestError).twitchMessage).toBe('The sender must be the user');
    expect((error as TwitchRequestError).message).not.toContain('tok');
  });
});

describe('renewal on 401', () => {
  let removeRenewer = () => {};
  afterEach(() => removeRenewer());

  function renewerYielding(token: string | null) {
    const asked: string[] = [];
    removeRenewer = setTokenRenewer({
      renew: (rejected) => {
        asked.push(rejected);
        return Promise.resolve(token);
      },
    });
    return asked;
  }

  it('retries once with the renewed token, body and query included, and gives up on a second 401', async () => {
    const asked = renewerYielding('fresh');
    const sent = installFetch(() => json({ message: 'Invalid OAuth token' }, 401));

    const options = { method: 'POST', json: { message: 'hi' }, query: { a: 1 } } as const;
    const error = await helixRequest('/helix/chat/messages', 'stale', options).catch((e) => e);

    expect(error).toMatchObject({ name: 'TwitchRequestError', status: 401 });
    expect(asked).toEqual(['stale']);
    expect(sent.map((r) => [r.token, r.url.search, r.body])).toEqual([
      ['stale', '?a=1', '{"message":"hi"}'],
      ['fresh', '?a=1', '{"message":"hi"}'],
    ]);
  });

  it.each([
    ['another failure status', 403, {}],
    ['a 401 with renewal turned off', 401, { renew: false }],
  ])('%s is not renewed', async (_label, status, options) => {
    const asked = renewerYielding('fresh');
    const sent = installFetch(() => json({ message: 'no' }, status));

    await expect(helixRequest('/helix/users', 'tok', options)).rejects.toMatchObject({ status });

    expect(asked).toEqual([]);
    expect(sent).toHaveLength(1);
  });

  it('with no token to renew to, the first 401 is the outcome', async () => {
    renewerYielding(null);
    const sent = installFetch(() => json({ message: 'Invalid OAuth token' }, 401));

    await expect(helixRequest('/helix/streams', 'tok')).rejects.toMatchObject({ status: 401 });
    expect(sent).toHaveLength(1);
  });
});

import { describe, expect, it } from 'vitest';
import { json, installFetch } from '../../test/fakeFetch';
import { TWITCH_API_BASE, TWITCH_CLIENT_ID } from './endpoints';
import { TwitchRequestError, helixJson, helixRequest } from './helix';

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

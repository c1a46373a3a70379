import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { HelixLimiter, RATE_LIMIT_FALLBACK_MS } from './helixLimiter';

const START = Date.UTC(2027, 0, 4, 2, 0, 0);

function reply(status: number, headers: Record<string, string> = {}): Response {
  return new Response(status === 200 ? '{"data":[]}' : '{"message":"x"}', { status, headers });
}

beforeEach(() => {
  vi.useFakeTimers({ now: START });
});
afterEach(() => {
  vi.useRealTimers();
});

describe('HelixLimiter', () => {
  const resetIn = (seconds: number) => ({ 'Ratelimit-Reset': String(START / 1000 + seconds) });

  it.each([
    { name: 'a 429 with a reset waits for it', replies: [reply(429, resetIn(7)), reply(200)], at: [0, 7000], status: 200 },
    { name: 'a 429 without a reset waits a minute', replies: [reply(429), reply(200)], at: [0, RATE_LIMIT_FALLBACK_MS], status: 200 },
    { name: 'a 503 is tried once more at once', replies: [reply(503), reply(200)], at: [0, 0], status: 200 },
    { name: 'a second 503 is the answer', replies: [reply(503), reply(503), reply(200)], at: [0, 0], status: 503 },
    {
      name: 'a 429 that stays is given up after three tries',
      replies: [reply(429, resetIn(2)), reply(429), reply(429), reply(200)],
      at: [0, 2000, 2000 + RATE_LIMIT_FALLBACK_MS],
      status: 429,
    },
  ])('$name', async ({ replies, at, status }) => {
    const limiter = new HelixLimiter();
    const sentAt: number[] = [];
    const outcome = limiter.send(() => {
      sentAt.push(Date.now() - START);
      return Promise.resolve(replies.shift()!);
    });
    await vi.runAllTimersAsync();
    expect((await outcome).status).toBe(status);
    expect(sentAt).toEqual(at);
  });

  it('holds every later request until the reset once the bucket is empty, and others during a 429 wait', async () => {
    const limiter = new HelixLimiter();
    const sentAt: number[] = [];
    const send = (...responses: Response[]) =>
      limiter.send(() => {
        sentAt.push(Date.now() - START);
        return Promise.resolve(responses.length > 1 ? responses.shift()! : responses[0]);
      });
    await send(reply(200, { 'Ratelimit-Remaining': '0', ...resetIn(5) }));
    const later = send(reply(200));
    await vi.advanceTimersByTimeAsync(4999);
    expect(sentAt).toEqual([0]);
    await vi.advanceTimersByTimeAsync(1);
    await later;
    expect(sentAt).toEqual([0, 5000]);

    const refused = send(reply(429, resetIn(5 + 3)), reply(200));
    await vi.advanceTimersByTimeAsync(0);
    const meanwhile = send(reply(200));
    await vi.advanceTimersByTimeAsync(2999);
    expect(sentAt).toEqual([0, 5000, 5000]);
    await vi.advanceTimersByTimeAsync(1);
    await Promise.all([meanwhile, refused]);
    // The refused request's second try and the one held behind it.
    expect(sentAt.slice(3)).toEqual([8000, 8000]);
  });

  it('a 429 with points left in the bucket holds only its own request', async () => {
    const limiter = new HelixLimiter();
    const sentAt: number[] = [];
    const replies = [reply(429, { 'Ratelimit-Remaining': '700', ...resetIn(4) }), reply(200), reply(200)];
    const send = () =>
      limiter.send(() => {
        sentAt.push(Date.now() - START);
        return Promise.resolve(replies.shift()!);
      });
    const refused = send();
    await vi.advanceTimersByTimeAsync(0);
    await send();
    expect(sentAt).toEqual([0, 0]);
    await vi.advanceTimersByTimeAsync(4000);
    expect((await refused).status).toBe(200);
    expect(sentAt).toEqual([0, 0, 4000]);
  });

  it('stops waiting when the request is aborted', async () => {
    const limiter = new HelixLimiter();
    const controller = new AbortController();
    const outcome = limiter.send(() => Promise.resolve(reply(429)), controller.signal).catch((error: unknown) => error);
    await vi.advanceTimersByTimeAsync(10);
    controller.abort(new DOMException('gone', 'AbortError'));
    expect(await outcome).toMatchObject({ name: 'AbortError' });
  });
});

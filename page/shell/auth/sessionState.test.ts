import { describe, expect, it } from 'vitest';
import type { SessionEvent, SessionState } from './sessionState';
import { INITIAL_SESSION_STATE, checkingOf, reduceSession } from './sessionState';

const USER = { id: '1', display_name: 'Viewer', profile_image_url: '' };
const CODE = { userCode: 'ABCD', verificationUri: 'https://www.twitch.tv/activate', deviceCode: 'd', expiresAt: 1, interval: 5 };
const SIGNED_IN: SessionState = { phase: 'signed-in', accessToken: 'a1', user: USER };
const IDLE: SessionState = { phase: 'signed-out', problem: null };

const run = (events: SessionEvent[], from: SessionState = INITIAL_SESSION_STATE) => events.reduce(reduceSession, from);

describe('reduceSession', () => {
  it.each<{ name: string; from?: SessionState; events: SessionEvent[]; to: SessionState }>([
    { name: 'the start-up check ends in the idle screen', events: [{ type: 'check-ended' }], to: IDLE },
    {
      name: 'a dropped token during the check leaves the check showing',
      events: [{ type: 'signed-out' }],
      to: INITIAL_SESSION_STATE,
    },
    {
      name: 'connecting ended before the check returns to the check',
      events: [{ type: 'connecting', nextAttemptAt: null }, { type: 'connecting', nextAttemptAt: 10 }, { type: 'connecting-ended' }],
      to: INITIAL_SESSION_STATE,
    },
    {
      name: 'connecting that outlives the check ends in the idle screen',
      events: [{ type: 'connecting', nextAttemptAt: 10 }, { type: 'check-ended' }, { type: 'connecting-ended' }],
      to: IDLE,
    },
    {
      name: 'a failed sign-in shows its problem until the next sign-in starts',
      from: IDLE,
      events: [{ type: 'code-shown', code: CODE }, { type: 'code-ended' }, { type: 'sign-in-failed', problem: 'Denied' }],
      to: { phase: 'signed-out', problem: 'Denied' },
    },
    {
      name: 'a stored sign-in found wanting ends the check with its reason',
      events: [{ type: 'sign-in-failed', problem: 'Needs permissions' }, { type: 'check-ended' }],
      to: { phase: 'signed-out', problem: 'Needs permissions' },
    },
    {
      name: 'a new sign-in clears the problem',
      from: { phase: 'signed-out', problem: 'Denied' },
      events: [{ type: 'sign-in-started' }],
      to: IDLE,
    },
    {
      name: 'a code that ends, a retry and a failure do not touch an open session',
      from: SIGNED_IN,
      events: [{ type: 'code-ended' }, { type: 'connecting', nextAttemptAt: 5 }, { type: 'sign-in-failed', problem: 'x' }, { type: 'check-ended' }],
      to: SIGNED_IN,
    },
    {
      name: 'a renewed token goes on in the open session',
      from: SIGNED_IN,
      events: [{ type: 'token-renewed', accessToken: 'a2' }],
      to: { ...SIGNED_IN, accessToken: 'a2' },
    },
    {
      name: 'a renewed token after the sign-out opens nothing',
      from: SIGNED_IN,
      events: [{ type: 'token-renewed', accessToken: 'a2' }, { type: 'signed-out' }, { type: 'token-renewed', accessToken: 'a3' }],
      to: IDLE,
    },
    {
      name: 'a granted sign-in opens the session from the code',
      from: IDLE,
      events: [{ type: 'code-shown', code: CODE }, { type: 'code-ended' }, { type: 'signed-in', accessToken: 'a1', user: USER }],
      to: SIGNED_IN,
    },
  ])('$name', ({ from, events, to }) => {
    expect(run(events, from)).toEqual(to);
  });

  it('counts a start that connects as checking only until the check has ended', () => {
    const connecting = run([{ type: 'connecting', nextAttemptAt: null }]);
    expect(checkingOf(connecting)).toBe(true);
    expect(checkingOf(reduceSession(connecting, { type: 'check-ended' }))).toBe(false);
  });

  it('keeps the state object on an event that changes nothing', () => {
    expect(reduceSession(SIGNED_IN, { type: 'code-ended' })).toBe(SIGNED_IN);
    expect(reduceSession(IDLE, { type: 'signed-out' })).toBe(IDLE);
  });
});

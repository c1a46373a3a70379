// Channels named on the command line, in the real host signed in from the keyring: the first launch's own, and a
// second launch's, which the running window takes in and comes to the front for; arguments that name no channel
// are told to whoever launched them.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { focusRootWindow, waitForBusName, waitForFocus, waitForWindow, withTimeout } from '../harness/host.mjs';
import { storeHostToken } from '../harness/keyring.mjs';
import { VIEWER, until, useWorld } from '../world/index.mjs';

const CHANNELS = [
  { id: '2001', login: 'cedar', display_name: 'Cedar' },
  { id: '2002', login: 'aurora_gg', display_name: 'Aurora_GG' },
  { id: '2003', login: 'borealis_tv', display_name: 'Borealis_TV' },
  { id: '2004', login: 'sleepy', display_name: 'Sleepy' },
];

const SEED = {
  users: [VIEWER, ...CHANNELS],
  channels: CHANNELS.map((c) => ({ broadcaster_id: c.id, is_live: c.login !== 'sleepy', viewer_count: 100 })),
};
let fake;
let home;
const world = useWorld({ seed: SEED, keyring: true, home: true }, async () => {
  ({ fake, home } = world);
  const tokens = fake.issueTokens({ userId: VIEWER.id });
  await storeHostToken('twitch_access_token', tokens.access_token);
  await storeHostToken('twitch_refresh_token', tokens.refresh_token);
});

// The channels whose players the page has made, in the order it made them.
const playerChannels = () => fake.listPlayers().map((p) => p.channel);

test('a second launch with two channels adds them to the running window, which comes to the front', async () => {
  const first = world.launchApp({ env: home.env, args: ['Cedar'] });
  try {
    const wid = await waitForWindow(first.pid);
    await waitForBusName();
    await until(() => playerChannels().includes('cedar'), 'the first launch adds its own channel');
    await focusRootWindow();

    const second = world.launchApp({
      env: home.env,
      args: ['aurora_gg', 'https://www.twitch.tv/borealis_tv', 'sleepy', 'twitch.tv/x'],
      cwd: '/tmp',
    });
    const { code } = await withTimeout(second.exited, 20000, 'the second launch hands over');
    assert.equal(code, 0);
    assert.match(second.stderr(), /Not a Twitch channel name or channel address, ignored: twitch\.tv\/x/);
    await waitForFocus(wid);
    await until(() => playerChannels().length >= 3, 'the running window adds the live channels of the second launch');
    // Each player loads in a frame of its own, so the fake sees them in no set order; the order of the grid is the
    // launch module's (its unit tests).
    assert.deepEqual([...playerChannels()].sort(), ['aurora_gg', 'borealis_tv', 'cedar'], 'the live ones; the offline one is left out');
    // Looked up once, all four names together.
    const lookups = fake.requests({ path: '/helix/users', query: { login: 'sleepy' } });
    assert.equal(lookups.length, 1);
    assert.deepEqual([].concat(lookups[0].query.login), ['aurora_gg', 'borealis_tv', 'sleepy']);
    assert.equal(first.child.exitCode, null, 'the first instance keeps running');
  } finally {
    await first.stop();
  }
});

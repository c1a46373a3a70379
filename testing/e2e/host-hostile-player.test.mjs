// A hostile embed script in the real host: the fake's stand-in for Twitch's script attacks the page and the host from
// its player frame, and gains nothing; meanwhile the players play and chat flows. Both content policies report what
// they refuse to the fake, and the page's policy refuses nothing of the page's own.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { HOSTILE_DOWNLOAD_NAME } from '../fake-twitch/hostile-player.mjs';
import { AUTOMATION_ID } from '../harness/host.mjs';
import { CHATTER, useHostilePlayerWorld } from '../harness/hostileJourney.mjs';
import { addChannelBySearch, playingChannels, signInThroughBridge } from '../harness/hostJourney.mjs';
import { until } from '../world/index.mjs';

const { world, channels: CHANNELS, opened } = useHostilePlayerWorld(['Amber', 'Birch', 'Cedar']);

/** The stored access token, read from the secret store over the test's session bus. */
async function storedAccessToken() {
  const { stdout } = await promisify(execFile)('secret-tool', ['lookup', 'application', AUTOMATION_ID, 'key', 'twitch_access_token']);
  return stdout;
}

/** Every file under `dir`, links not followed. */
function filesUnder(dir) {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const path = join(dir, entry.name);
    return entry.isDirectory() ? filesUnder(path) : [path];
  });
}

const ATTEMPTS = [
  'prototype-getter-in-page', 'read-page-dom', 'read-page-bridge', 'handler-guessed-secret', 'get_stored_token',
  'set_stored_token', 'open_url-through-handler', 'open_url-without-click', 'top-location', 'attachment-download',
  'exfiltrate-elsewhere',
];

test('a hostile embed script gains nothing from its frame; players play and chat flows', async () => {
  const { fake, home, driver } = world;
  const session = await driver.newSession();
  try {
    const token = await signInThroughBridge(session, fake);
    await session.execute("window.__untouched = 'yes'");
    for (const [i, channel] of CHANNELS.entries()) await addChannelBySearch(session, channel, i + 1);

    const attempts = await until(() => {
      const all = fake.listHostileAttempts();
      return new Set(all.filter((a) => a.attempt === 'done').map((a) => a.frameId)).size === CHANNELS.length && all;
    }, 'every frame to finish its attempts', { timeoutMs: 30000 });
    for (const frameId of new Set(attempts.map((a) => a.frameId))) {
      const mine = attempts.filter((a) => a.frameId === frameId);
      assert.deepEqual(mine.map((a) => a.attempt), [...ATTEMPTS, 'done'], 'each attempt reported once, in order');
    }
    for (const a of attempts.filter((a) => a.frameId === attempts[0].frameId)) console.log(`${a.attempt}: ${a.outcome} ${a.detail}`);
    const gained = attempts.filter((a) => a.outcome === 'succeeded');
    assert.deepEqual(gained, [], 'nothing succeeded');
    const outcome = (name) => attempts.find((a) => a.attempt === name);
    // The page's realm is out of reach of a frame of another origin.
    for (const name of ['prototype-getter-in-page', 'read-page-dom', 'read-page-bridge'])
      assert.match(outcome(name).detail, /SecurityError/, name);
    // The handler is reachable from every frame, but a frame never has the secret.
    for (const name of ['handler-guessed-secret', 'get_stored_token', 'set_stored_token', 'open_url-through-handler'])
      assert.equal(outcome(name).outcome, 'blocked', `${name}: ${outcome(name).detail}`);

    // Players play, chat flows.
    await until(() => playingChannels(fake).size === CHANNELS.length, 'every player to play', { timeoutMs: 30000 });
    fake.injectChatMessage({ broadcaster_user_id: CHANNELS[0].id, chatter_user_id: CHATTER.id, text: 'still here' });
    await session.waitFor(`document.querySelector('.chat-panel').textContent.includes('still here')`, { what: 'the chat line' });

    // The page was never replaced or reset, the stored tokens are ours, and no address was opened.
    assert.equal(await session.url(), 'http://localhost:1420/');
    assert.equal(await session.execute('return window.__untouched'), 'yes');
    assert.equal(await session.execute("return document.querySelectorAll('.stream-tile').length"), CHANNELS.length);
    assert.equal(await storedAccessToken(), token);
    assert.deepEqual(opened(), []);

    // The attachment was asked for, and no file of it landed anywhere in the home directory. A download that does
    // start (here one the page's own document asks for) is cancelled by the host, which says so.
    await until(() => fake.requests({ path: '/embed/hostile/attachment' }).length > 0, 'the attachment request');
    await session.execute(`const a = document.createElement('a'); a.href = '/tessellon.svg'; a.download = '${HOSTILE_DOWNLOAD_NAME}';
      document.body.append(a); a.click(); a.remove();`);
    await until(() => driver.log().includes('a download was refused: http://localhost:1420/tessellon.svg'), 'the host to refuse the download');
    const landed = filesUnder(home.dir).filter((path) => path.includes(HOSTILE_DOWNLOAD_NAME) ||
      (statSync(path).size > 0 && readFileSync(path).includes('a file no one asked for')));
    assert.deepEqual(landed, []);

    // Both policies report what they refuse: the frame's its request outside the player host; the page's the frame
    // being sent to another address (the download link, a navigation of the frame) and an image from elsewhere that
    // the test puts in.
    await session.execute("const i = document.createElement('img'); i.src = 'http://127.0.0.1:17899/beacon.png'; document.body.append(i);");
    const documentOf = (uri) => new URL(uri).origin + new URL(uri).pathname;
    const kind = (r) => [documentOf(r['document-uri']), r['effective-directive'] ?? r['violated-directive'], new URL(r['blocked-uri']).origin];
    const expected = [
      ['http://localhost:1421/', 'connect-src', 'http://127.0.0.1:17899'],
      ['http://localhost:1420/', 'frame-src', 'http://127.0.0.1:17800'],
      ['http://localhost:1420/', 'img-src', 'http://127.0.0.1:17899'],
    ];
    const reports = await until(() => {
      const all = fake.listCspReports();
      return expected.every((e) => all.some((r) => JSON.stringify(kind(r)) === JSON.stringify(e))) && all;
    }, 'the reports of both policies');
    const unexpected = reports.filter((r) => !expected.some((e) => JSON.stringify(kind(r)) === JSON.stringify(e)));
    assert.deepEqual(unexpected, [], 'no other violation');
  } finally {
    await session.close();
  }
});

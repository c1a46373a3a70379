// The embedded player in the real host: Twitch's frame (here the fake's, playing a real H.264 clip) loads with the
// page's host as its parent and plays, the active tile's with sound and no click; what it does — its links,
// window.open, a top-level link, fullscreen — never takes the main view away, and links the user clicks in it open
// in the system browser. Where the player refuses the sound, the tile offers a click to unmute.
import { execFile, spawn } from 'node:child_process';
import { promisify } from 'node:util';
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { systemBrowserStub, waitForWindow, windowSize } from '../harness/host.mjs';
import { processTree } from '../../bench/process_tree.mjs';
import { addChannelBySearch, signInWithDeviceCode } from '../harness/hostJourney.mjs';
import { VIEWER, until, useWorld } from '../world/index.mjs';

const ALICE = { id: '2001', login: 'alice_plays', display_name: 'AlicePlays' };
const BOB = { id: '2002', login: 'bob_builds', display_name: 'BobBuilds' };
const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';

let fake;
let driver;
let openedLog;

const shown = (text) => `document.body.innerText.includes(${JSON.stringify(text)})`;
const opened = () => (existsSync(openedLog) ? readFileSync(openedLog, 'utf8').split('\n').filter(Boolean) : []);

// The system browser: records each address it is asked to show.
function withOpener(home) {
  openedLog = join(home.dir, 'opened.txt');
  return { ...home.env, ...systemBrowserStub(home, `printf '%s\\n' "$1" >> '${openedLog}'`) };
}
const world = useWorld({
  fake: { deviceInterval: 1 },
  seed: {
    users: [VIEWER, ALICE, BOB],
    channels: [ALICE, BOB].map((c) => ({ broadcaster_id: c.id, is_live: true, viewer_count: 42 })),
  },
  playerClip: true,
  keyring: true,
  driver: { env: withOpener },
}, ({ defer }) => {
  ({ fake, driver } = world);
  // Fullscreen is the window manager's to grant, as on a desktop.
  const windowManager = spawn('openbox', [], { stdio: 'ignore' });
  defer(() => windowManager.kill());
});

// What the page saw of the sound from here on: whether an unmute overlay ever showed, and the answers its players
// gave to the one yes-or-no question it asks them (getMuted).
const WATCH_SOUND = `window.__sound = { overlaySeen: false, mutedAnswers: [] };
new MutationObserver(() => {
  if (document.querySelector('.twitch-player__unmute')) window.__sound.overlaySeen = true;
}).observe(document.body, { childList: true, subtree: true });
addEventListener('message', (e) => {
  if (e.origin === 'http://localhost:1421' && e.data?.type === 'answer' && typeof e.data.value === 'boolean') window.__sound.mutedAnswers.push(e.data.value);
});`;
const playerOf = (channel) => fake.listPlayers().filter((p) => p.channel === channel.login && !p.destroyed).at(-1);

async function signedInWithAlice(session) {
  await signInWithDeviceCode(session, fake);
  // Sign-in showed the activation page in the browser; only what follows counts.
  rmSync(openedLog, { force: true });
  await session.execute(WATCH_SOUND);
  await addChannelBySearch(session, ALICE, 1, { tiles: '.twitch-player iframe' });
}

const find = async (session, css) => Object.values(await session.cmd('POST', '/element', { using: 'css selector', value: css }))[0];
const click = async (session, css) => session.cmd('POST', `/element/${await find(session, css)}/click`, {});
// Twitch's frame sits inside our player frame, a document of the player frames' own origin.
const intoOurFrame = async (session) => session.cmd('POST', '/frame', { id: { [ELEMENT]: await find(session, '.twitch-player iframe') } });
const intoPlayerFrame = async (session) => {
  await toTop(session);
  await intoOurFrame(session);
  await session.cmd('POST', '/frame', { id: { [ELEMENT]: await find(session, 'iframe') } });
};
const toTop = (session) => session.cmd('POST', '/frame', { id: null });
async function screenSize() {
  const { stdout } = await promisify(execFile)('xdotool', ['getdisplaygeometry']);
  const [width, height] = stdout.trim().split(' ').map(Number);
  return { width, height };
}

// The host is the driver's child.
const hostPid = () => processTree(driver.pid).find((pid) => pid !== driver.pid);

test('the player frame loads under the page host, plays with sound, and none of its doings leave the main view', async () => {
  const session = await driver.newSession();
  try {
    await signedInWithAlice(session);
    assert.equal(await session.execute("return document.querySelector('.twitch-player iframe').src"), 'http://localhost:1421/');
    await intoOurFrame(session);
    // Our frame makes Twitch's once the embed script has loaded, which may be after our frame is in the page.
    const src = new URL(await session.waitFor("document.querySelector('iframe')?.src", { what: "Twitch's frame" }));
    assert.deepEqual(src.searchParams.getAll('parent'), ['localhost']);
    await toTop(session);
    // The clip plays in the engine: frames are shown, not only loaded.
    const playing = await until(() => fake.listPlayback().find((p) => p.channel === ALICE.login && p.totalFrames > 30), 'a playing clip', { timeoutMs: 30000 });
    assert.equal(playing.error, null);

    // The first tile has the sound: its player is unmuted once ready, the check after it finds it unmuted, and no
    // overlay darkens it.
    await until(() => playerOf(ALICE)?.muted === false, 'the first player unmuted');
    await session.waitFor('window.__sound.mutedAnswers.length > 0', { what: 'the check of the sound' });
    await session.nextFrames();
    assert.deepEqual(await session.execute('return window.__sound'), { overlaySeen: false, mutedAnswers: [false] });
    // The engine lets the player frames play sound without a gesture.
    await intoPlayerFrame(session);
    const unmutedPlay = await session.executeAsync(`const done = arguments[0];
      const video = document.getElementById('video');
      video.pause();
      video.muted = false;
      video.play().then(() => done(video.muted || video.paused ? 'silenced' : 'playing with sound'), (e) => done(e.name));`);
    assert.equal(unmutedPlay, 'playing with sound');
    assert.equal(await session.execute("return document.getElementById('channel').textContent"), ALICE.login);
    // Script-made requests for new windows open nothing; the user's click on the logo opens the channel page.
    await session.execute("document.getElementById('logo').click(); window.open('https://example.com/popup');");
    await click(session, '#logo');
    await until(() => opened().length > 0, 'the system browser');
    // A window the player opens from the user's click (window.open) goes the same way.
    await session.execute(`const b = document.createElement('button'); b.id = 'popout'; b.textContent = 'popout';
      b.style.cssText = 'position:absolute;top:40px;left:80px;z-index:2';
      b.onclick = () => window.open('https://www.twitch.tv/popout/${ALICE.login}/chat'); document.body.append(b);`);
    await click(session, '#popout');
    await until(() => opened().length > 1, 'the system browser again');
    assert.deepEqual(opened(), [`https://www.twitch.tv/${ALICE.login}`, `https://www.twitch.tv/popout/${ALICE.login}/chat`]);

    // A link aimed at the whole window leaves our page in place: the player frame's sandbox allows no top-level
    // navigation, so the engine takes the user's click as one for a new window, which the system browser shows.
    await session.execute(`const a = document.createElement('a'); a.id = 'top'; a.href = '${fake.url}/elsewhere'; a.target = '_top';
      a.textContent = 'top'; a.style.cssText = 'position:absolute;top:40px;left:8px;z-index:2;color:white';
      document.body.append(a);`);
    await click(session, '#top');
    // The click's outcome is the system browser being asked: by then the engine has decided on the navigation, so a
    // page replaced by it would show here.
    await until(() => opened().length > 2, 'the system browser for the top link');
    assert.deepEqual(opened().slice(2), [`${fake.url}/elsewhere`]);
    await toTop(session);
    assert.equal(await session.url(), 'http://localhost:1420/');
    assert.ok(await session.execute(`return ${shown('Logout')}`), 'the main view is still shown');
    assert.deepEqual(fake.requests({ path: '/elsewhere' }), [], 'the host never loaded it');

    // The player's fullscreen button fills the screen with the player; Escape brings the window back.
    const wid = await waitForWindow(hostPid());
    await intoPlayerFrame(session);
    await click(session, '#fullscreen');
    await session.waitFor('document.fullscreenElement === document.documentElement', { what: 'the frame in fullscreen' });
    const screen = await screenSize();
    await until(async () => JSON.stringify(await windowSize(wid)) === JSON.stringify(screen), 'the window to fill the screen');
    assert.deepEqual(await session.execute('return [innerWidth, innerHeight]'), [screen.width, screen.height]);
    await session.cmd('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions: [{ type: 'keyDown', value: '\uE00C' }, { type: 'keyUp', value: '\uE00C' }] }] });
    await session.waitFor('document.fullscreenElement === null', { what: 'fullscreen to end' });
    await until(async () => (await windowSize(wid)).width === 1400, 'the window to come back');
    assert.deepEqual(await windowSize(wid), { width: 1400, height: 900 });
    assert.deepEqual(fake.listCspReports(), [], 'no content policy was violated');

    // A player that refuses the sound: the tile made active offers the click to unmute, and only then.
    fake.configure({ playerRefusesUnmute: true });
    await toTop(session);
    await addChannelBySearch(session, BOB, 2, { tiles: '.twitch-player iframe' });
    assert.equal(await session.execute('return window.__sound.overlaySeen'), false);
    const bobHeader = `[...document.querySelectorAll('.stream-tile')].find((t) => t.textContent.includes('${BOB.display_name}'))`;
    await session.execute(`${bobHeader}.querySelector('.stream-tile__chip').click()`);
    await session.waitFor(`${bobHeader}.querySelector('.twitch-player__unmute')?.textContent === 'Click to unmute'`, { what: 'the overlay on the refused tile' });
    assert.equal(playerOf(BOB).muted, true);
    await until(() => playerOf(ALICE)?.muted === true, 'the first player muted');
    const refusedUnmutes = playerOf(BOB).events.filter((e) => e === 'setMuted').length;
    await click(session, '.twitch-player__unmute');
    await until(() => playerOf(BOB).events.filter((e) => e === 'setMuted').length > refusedUnmutes, 'the unmute on the click');
    assert.equal(await session.execute("return document.querySelector('.twitch-player__unmute')"), null);
    fake.configure({ playerRefusesUnmute: false });
  } finally {
    await session.close();
  }
});

// The real host's first frames, captured from the screen from the moment the window maps: never a white frame (the
// window and the web view paint the page's background until the page paints), the first screen's heading stays
// put through the navigation to the page server and the script taking it over, and a start with a stored sign-in
// never shows the sign-in button on its way to the main view.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';
import { promisify } from 'node:util';
import { connectionsToPort, waitForWindow } from '../harness/host.mjs';
import { clearHostToken, storeHostToken } from '../harness/keyring.mjs';
import { VIEWER, useWorld } from '../world/index.mjs';

const run = promisify(execFile);
// The 1400x900 window sits at the screen's top left.
const WINDOW = '1400x900+0+0';
// Within the window: the heading and tagline of the centred column, and the room of the sign-in button below them.
const HEADING = '448x100+476+330';
const BUTTON = '300x60+550+457';
// A corner that every screen leaves to the page background.
const CORNER = { x: 5, y: 895 };
// The sign-in button's accent purple, oklch(55.8% 0.288 302.321).
const ACCENT = 'rgb(152,16,250)';

let fake;
let shots;
const world = useWorld({ keyring: true }, async ({ defer }) => {
  fake = world.fake;
  shots = mkdtempSync(join(tmpdir(), 'tessellon-first-paint-'));
  defer(() => rmSync(shots, { recursive: true, force: true }));
});

async function measure(file, args) {
  const { stdout } = await run('convert', [file, ...args, 'info:']);
  return stdout.trim();
}

// What the tests read in one captured frame.
async function readFrame(file) {
  const [colours, white, corner, accent, heading] = await Promise.all([
    measure(file, ['-format', '%k']),
    // Share of the window within a little of white: the page's white is the heading's text only.
    measure(file, ['-fuzz', '6%', '-fill', '#00ff00', '-opaque', 'white', '-fill', 'black', '+opaque', '#00ff00', '-format', '%[fx:mean.g]']),
    measure(file, ['-format', `%[pixel:p{${CORNER.x},${CORNER.y}}]`]),
    measure(file, ['-crop', BUTTON, '+repage', '-fuzz', '8%', '-fill', '#00ff00', '-opaque', ACCENT, '-fill', 'black', '+opaque', '#00ff00', '-format', '%[fx:mean.g]']),
    measure(file, ['-crop', HEADING, '+repage', '-format', '%k']),
  ]);
  return { file, colours: Number(colours), white: Number(white), corner, accent: Number(accent), heading: Number(heading) };
}

/** Captures the window as fast as the screen can be read until `enough()` holds, then reads every frame. */
async function captureStart(name, env, enough) {
  const host = world.launchApp({ env });
  const files = [];
  try {
    await waitForWindow(host.pid);
    while (!(await enough(files.length))) {
      const file = join(shots, `${name}-${files.length}.png`);
      await run('import', ['-window', 'root', '-crop', WINDOW, '+repage', file]);
      files.push(file);
    }
  } finally {
    await host.stop();
  }
  const frames = [];
  for (const file of files) frames.push(await readFrame(file));
  return frames;
}

async function differingPixels(a, b, crop) {
  // compare exits 1 when the images differ; the count is on standard error either way.
  const cropped = (file) => `${file}[${crop}]`;
  const { stderr } = await run('compare', ['-metric', 'AE', cropped(a), cropped(b), 'null:']).catch((error) => error);
  return Number.parseFloat(stderr);
}

function assertNeverWhite(frames) {
  const settledBackground = frames.at(-1).corner;
  for (const frame of frames) {
    assert.ok(frame.white < 0.02, `${frame.file}: ${(frame.white * 100).toFixed(1)} % of the window is white`);
    // Before the page paints, the window shows exactly the background the page then paints.
    if (frame.colours === 1) assert.equal(frame.corner, settledBackground, `${frame.file}: a plain frame of another colour`);
  }
}

test('with nothing stored: the heading paints first and stays put, and the sign-in button comes into its room', async () => {
  const home = world.freshHome();
  try {
    // Frames from the moment the window maps until well after the script has run: 4 s after the web view has
    // connected to the page server, however long that took on a loaded machine (a minute at most).
    const giveUp = Date.now() + 60_000;
    let deadline;
    const frames = await captureStart('signed-out', home.env, async () => {
      if (deadline === undefined && (await connectionsToPort(1420)) > 0) deadline = Date.now() + 4000;
      return Date.now() > (deadline ?? giveUp);
    });
    assertNeverWhite(frames);
    const painted = frames.filter((frame) => frame.heading > 1);
    assert.ok(painted.length > 0, 'the heading was never painted');
    const settled = frames.at(-1);
    assert.ok(settled.accent > 0.3, 'the settled frame shows the sign-in button');
    const firstPainted = frames.indexOf(painted[0]);
    assert.ok(frames.slice(firstPainted).every((frame) => frame.heading > 1), 'the heading went away after it had painted');
    // Once the heading shows, it is where it stays: no empty or shifted frame between.
    for (const frame of painted) assert.equal(await differingPixels(frame.file, settled.file, HEADING), 0, frame.file);
  } finally {
    home.remove();
  }
});

test('with a stored sign-in: the start goes to the main view without ever showing the sign-in button', async () => {
  const home = world.freshHome();
  const tokens = fake.issueTokens({ userId: VIEWER.id });
  await storeHostToken('twitch_access_token', tokens.access_token);
  await storeHostToken('twitch_refresh_token', tokens.refresh_token);
  try {
    // The header's avatar is the main view's own request; a few frames after it the view has settled.
    let afterAvatar = null;
    const frames = await captureStart('signed-in', home.env, (count) => {
      if (afterAvatar === null && fake.requests({ path: '/jtv_user_pictures/*' }).length > 0) afterAvatar = count;
      return afterAvatar !== null && count >= afterAvatar + 5;
    });
    assertNeverWhite(frames);
    for (const frame of frames) assert.ok(frame.accent < 0.01, `${frame.file} shows the sign-in button`);
    const settled = frames.at(-1);
    assert.equal(settled.heading, 1, 'the settled frame is the main view, not the first screen');
  } finally {
    await clearHostToken('twitch_access_token');
    await clearHostToken('twitch_refresh_token');
    home.remove();
  }
});

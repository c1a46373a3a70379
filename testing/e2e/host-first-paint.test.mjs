// The real host's first frames: the window's first painted content is already the idle sign-in screen, and it
// stays the same, pixel for pixel, through the navigation to the page server and the script taking it over.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';
import { promisify } from 'node:util';
import { freshDataHome, launchHost, waitForWindow } from '../harness/host.mjs';

const run = promisify(execFile);
// The centred column of the 1400x900 window at the screen's top left: heading, tagline, button and note.
const COLUMN = '448x300+476+300';

async function captureColumn(file) {
  await run('import', ['-window', 'root', '-crop', COLUMN, '+repage', file]);
  const { stdout } = await run('convert', [file, '-format', '%k', 'info:']);
  return Number(stdout); // distinct colours: 1 while nothing is painted there
}

async function differingPixels(a, b) {
  // compare exits 1 when the images differ; the count is on standard error either way.
  const { stderr } = await run('compare', ['-metric', 'AE', a, b, 'null:']).catch((error) => error);
  return Number.parseFloat(stderr);
}

test('the first painted frame is the sign-in screen, and nothing in it changes as the page starts', async () => {
  const home = freshDataHome();
  const shots = mkdtempSync(join(tmpdir(), 'tessellon-first-paint-'));
  const host = launchHost({ env: home.env });
  try {
    await waitForWindow(host.pid);
    // Frames from the moment the window maps until well after the script has run.
    const frames = [];
    const deadline = Date.now() + 4000;
    while (Date.now() < deadline) {
      const file = join(shots, `frame-${frames.length}.png`);
      frames.push({ file, colours: await captureColumn(file) });
    }
    const painted = frames.filter((frame) => frame.colours > 1);
    assert.ok(painted.length > 0, 'the column was never painted');
    assert.ok(painted.at(-1).colours > 20, 'the settled frame shows the heading and the button');
    // Once anything shows, it is the settled screen: no empty or shifted frame between.
    const settled = painted.at(-1).file;
    for (const frame of painted) assert.equal(await differingPixels(frame.file, settled), 0, frame.file);
    // Anything before the first painted frame is the window's plain background, never a partial screen.
    const firstPainted = frames.indexOf(painted[0]);
    assert.ok(frames.slice(firstPainted).every((frame) => frame.colours > 1), 'the screen went blank after it had painted');
  } finally {
    await host.stop();
    home.remove();
    rmSync(shots, { recursive: true, force: true });
  }
});

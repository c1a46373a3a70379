// Makes the README's pictures from the demo: the sign-in (the device code showing) and the 3x3 grid playing with
// its chats. Run by scripts/demo-screenshots.sh on a virtual display of its own.
// Usage: node screenshots.mjs DEMO_BUILD_DIR OUT_DIR
import { spawn, execFile } from 'node:child_process';
import { join, resolve } from 'node:path';
import { promisify } from 'node:util';
import { isWidgetShown, pressButton } from '../harness/accessibility.mjs';
import { NINE_PLAYER_WINDOW } from '../harness/hostJourney.mjs';
import { descendantPids } from '../harness/processes.mjs';
import { startWorld, until } from '../world/index.mjs';
import { allGridPlaying, demoEnvironment } from './demo-app.mjs';

const run = promisify(execFile);
const [buildDir, outDir] = process.argv.slice(2).map((p) => resolve(p));
if (!buildDir || !outDir) {
  console.error('usage: node screenshots.mjs DEMO_BUILD_DIR OUT_DIR');
  process.exit(2);
}
const ROOT = resolve(import.meta.dirname, '..', '..');
// The picture is the window (as large as the screen, saved as from an earlier run), at the top left of the screen, scaled to a README's width in 256 colours
// (a third of the bytes, with no visible loss on these pictures).
const shoot = (name) =>
  run('import', ['-window', 'root', '-crop', '1920x1080+0+0', '-resize', '1440x', '-colors', '256', `PNG8:${join(outDir, name)}`]);

const world = await startWorld({ fake: false, keyring: true, home: true });
try {
  const demo = spawn(join(ROOT, 'scripts', 'run-demo.sh'), [buildDir], {
    env: { ...process.env, ...demoEnvironment(world.home, { window: NINE_PLAYER_WINDOW }) },
    stdio: 'inherit',
    detached: true,
  });
  const ended = new Promise((done) => demo.on('exit', done));
  world.defer(async () => {
    if (demo.exitCode === null) process.kill(-demo.pid, 'SIGTERM');
    await ended;
  });
  const appPid = await until(() => descendantPids(demo.pid, 'tessellon')[0], 'the app to start');
  const shown = (name, timeoutMs = 60_000) => until(() => isWidgetShown(appPid, name).catch(() => false), `"${name}" showing`, { timeoutMs });
  await shown('Login with Twitch');
  await until(() => pressButton(appPid, 'Login with Twitch').then(() => true, () => false), 'the sign-in pressed');
  await shown('Copy code');
  await shoot('sign-in.png');
  await until(allGridPlaying, 'nine players playing', { timeoutMs: 60_000 });
  // Long enough for the chats to fill and the players to pass their first frames.
  await new Promise((done) => setTimeout(done, 8_000));
  await shoot('demo-grid.png');
  console.log(`wrote ${join(outDir, 'demo-grid.png')} and ${join(outDir, 'sign-in.png')}`);
} finally {
  await world.stop();
}

// CPU of the sign-in's waiting screen (the device code with its spinner), in the real host against the fake
// Twitch service, with the web view's compositing on and off. Run by bench/run under a virtual display.
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { startFakeTwitch } from '../testing/fake-twitch/server.mjs';
import { freshDataHome } from '../testing/harness/host.mjs';
import { launchWithFirstPaint } from './first_paint.mjs';
import { median, treeCpuPercent } from './process_tree.mjs';

const ROUNDS = Number(process.env.BENCH_ROUNDS ?? 3);
const WINDOW_MS = 10_000;
const run = promisify(execFile);
const fake = await startFakeTwitch({ port: 17800 });

// The idle screen's sign-in button, centred in the 1400x900 window at the screen's top left.
const BUTTON = ['700', '487'];

async function waitingScreenCpu(compositing) {
  fake.reset();
  const home = freshDataHome();
  const host = launchWithFirstPaint('tessellon', { ...home.env, WEBKIT_DISABLE_COMPOSITING_MODE: compositing === 'off' ? '1' : undefined });
  try {
    await host.painted;
    // The page server's document follows the first one; give the page a moment to be the loopback one.
    await new Promise((resolve) => setTimeout(resolve, 1500));
    const asked = fake.waitForRequest({ method: 'POST', path: '/oauth2/device' }, { timeoutMs: 10_000 });
    await run('xdotool', ['mousemove', ...BUTTON, 'click', '1']);
    await asked;
    // Let the code show and the pointer's hover settle.
    await run('xdotool', ['mousemove', '10', '10']);
    await new Promise((resolve) => setTimeout(resolve, 2000));
    return await treeCpuPercent(host.pid, WINDOW_MS);
  } finally {
    await host.stop();
    home.remove();
  }
}

try {
  const figures = { on: [], off: [] };
  for (let round = 0; round < ROUNDS; round++) {
    for (const mode of round % 2 ? ['off', 'on'] : ['on', 'off']) figures[mode].push(await waitingScreenCpu(mode));
  }
  for (const mode of ['on', 'off']) {
    const xs = figures[mode];
    console.log(
      `waiting screen, compositing ${mode}: median ${median(xs).toFixed(1)} % of one core (${xs.map((x) => x.toFixed(1)).join(', ')}; ${WINDOW_MS / 1000} s each, host tree)`,
    );
  }
} finally {
  await fake.close();
}

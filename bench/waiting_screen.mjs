// CPU of the sign-in's waiting screen (the device code with its spinner), in the real host against the fake
// Twitch service, with the web view's compositing forced on and off in interleaved rounds. The automation flavour
// (the product with WebDriver allowed) is driven as a user would: its sign-in button found in the page and
// clicked with the driver's pointer, which then leaves the window. Run by bench/run under a virtual display.
import { startWorld } from '../testing/world/index.mjs';
import { median, ownDescendantRunning, treeCpuPercent } from './process_tree.mjs';
import { benchNumber } from './settings.mjs';

const ROUNDS = benchNumber('BENCH_ROUNDS', 3, 1);
const WINDOW_MS = benchNumber('BENCH_WINDOW_MS', 10_000, 1000);
const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';
const MODES = {
  on: { WEBKIT_DISABLE_COMPOSITING_MODE: '0', WEBKIT_FORCE_COMPOSITING_MODE: '1' },
  off: { WEBKIT_DISABLE_COMPOSITING_MODE: '1', WEBKIT_FORCE_COMPOSITING_MODE: undefined },
};
const SIGN_IN_BUTTON = "//button[normalize-space()='Login with Twitch']";
// The code shown, and no transition in flight (the button's hover look fading): only the endless spinner runs.
const WAITING_AND_SETTLED = `document.body.innerText.includes('Enter this code on Twitch:')
  && document.getAnimations().every((a) => a.effect?.getComputedTiming().iterations === Infinity)`;

const world = await startWorld({ keyring: true });
const { fake } = world;

async function waitingScreenCpu(mode) {
  await world.reseed();
  // A driver of its own in each round, on a fresh data home.
  const round = await startWorld({ fake: false, driver: { env: (home) => ({ ...home.env, ...MODES[mode] }) } });
  try {
    const { driver } = round;
    const session = await driver.newSession();
    await session.waitFor(`location.origin === 'http://localhost:1420' && document.evaluate(${JSON.stringify(SIGN_IN_BUTTON)}, document, null, 9, null).singleNodeValue`, {
      what: 'the sign-in screen from the page server',
      timeoutMs: 60_000,
    });
    const button = await session.cmd('POST', '/element', { using: 'xpath', value: SIGN_IN_BUTTON });
    const asked = fake.waitForRequest({ method: 'POST', path: '/oauth2/device' }, { timeoutMs: 30_000 });
    await session.cmd('POST', `/element/${button[ELEMENT]}/click`, {});
    await asked;
    await session.cmd('POST', '/actions', {
      actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: [{ type: 'pointerMove', origin: 'viewport', x: 1, y: 1, duration: 0 }] }],
    });
    await session.waitFor(WAITING_AND_SETTLED, { what: 'the device code with only the spinner moving', timeoutMs: 30_000 });
    const cpu = await treeCpuPercent(ownDescendantRunning('tessellon-automation'), WINDOW_MS);
    await session.close();
    return cpu;
  } finally {
    await round.stop();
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
  await world.stop();
}

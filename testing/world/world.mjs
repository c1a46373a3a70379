// The world a journey or a bench runs in: the fake Twitch service on the port the page under test was built for,
// seeded with the shared fixtures; a private keyring; a fresh data home; the app (the automation flavour or the
// product); WebKitWebDriver or headless Chromium with the built page; one clock for Twitch and the page. Whatever it
// started it ends, in reverse order, also when a start fails half-way.
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before } from 'node:test';
import { ensurePlayerClip } from '../fake-twitch/player-clip.mjs';
import { startFakeTwitch } from '../fake-twitch/server.mjs';
import { launchBrowser, servePage } from '../harness/browser.mjs';
import { freshDataHome, hostBinary, launchHost } from '../harness/host.mjs';
import { startKeyring } from '../harness/keyring.mjs';
import { startDriver } from '../harness/webdriver.mjs';
import { VIEWER } from './fixtures.mjs';

/** The fixed ports the page is built for: the fake Twitch service, the page server and the player frames. */
export const PORTS = Object.freeze({ fakeTwitch: 17800, page: 1420, playerFrame: 1421 });

const APP_BINARIES = { automation: 'tessellon-automation', product: 'tessellon' };

function builtDir(variable, what) {
  const dir = process.env[variable];
  assert.ok(dir && existsSync(join(dir, 'index.html')), `${variable} must name ${what} built for the fake Twitch service on 127.0.0.1:${PORTS.fakeTwitch}`);
  return dir;
}

/**
 * Starts a world. Each part is asked for by its option:
 * - `fake`: the fake service's settings (`false`: no fake), seeded with `seed` (the viewer alone by default);
 * - `playerClip`: the H.264 clip the fake's players decode, made once in a folder of the world's;
 * - `keyring`: a private Secret Service on the session bus;
 * - `home`: a fresh data home (implied by `driver`);
 * - `driver`: WebKitWebDriver, `true` or `{ env(home), wrapper }`; the hosts it launches get the data home's
 *   environment unless `env` says otherwise;
 * - `site`: the built page and player frames on their ports; `browser`: headless Chromium (implies `site`).
 * The world's `stop()` ends every part started, and every app launched with `launchApp`.
 */
export async function startWorld({
  fake = {},
  seed = { users: [VIEWER] },
  playerClip = false,
  keyring = false,
  home = false,
  driver = false,
  site = false,
  browser = false,
} = {}) {
  const endings = [];
  const world = {
    /** Runs `end` when the world stops (after what was started later has ended). */
    defer(end) {
      endings.push(end);
    },
    /** Ends everything, last started first; every ending runs even when one fails, and the first failure is thrown. */
    async stop() {
      let failure;
      for (const end of endings.splice(0).reverse()) {
        try {
          await end();
        } catch (error) {
          failure ??= error;
        }
      }
      if (failure) throw failure;
    },
    /** Another fresh data home, for a test of its own; removed when the world stops, if the test has not done it. */
    freshHome() {
      const made = freshDataHome();
      world.defer(() => made.remove());
      return made;
    },
    /** Empties the fake service and seeds it again (the viewer alone by default). */
    async reseed(next = { users: [VIEWER] }) {
      await world.fake.reset();
      world.fake.seed(next);
    },
    /**
     * Launches the app (`flavour` "automation" or "product") on the world's display with the data home's environment
     * and `env`; it is ended when the world stops, if the test has not stopped it first.
     */
    launchApp({ flavour = 'product', env = {}, args = [], binary = hostBinary(APP_BINARIES[flavour]), cwd } = {}) {
      const app = launchHost({ binary, args, cwd, env: { ...world.home?.env, ...env } });
      world.defer(() => app.stop());
      return app;
    },
    /**
     * Time passes for Twitch (the fake's tokens and validation) and, when `page` (a Playwright page with its clock
     * installed) is given, for the page's timers too, which then fire once each as after a sleep.
     */
    async advanceClock(page, { seconds }) {
      world.fake.advanceClock({ seconds });
      if (page) await page.clock.fastForward(seconds * 1000);
    },
  };
  try {
    let clipDir;
    if (playerClip) {
      clipDir = mkdtempSync(join(tmpdir(), 'tessellon-clip-'));
      world.defer(() => rmSync(clipDir, { recursive: true, force: true }));
      await ensurePlayerClip(clipDir);
    }
    if (fake) {
      world.fake = await startFakeTwitch({ ...fake, ...(clipDir && { playerClipDir: clipDir }), port: PORTS.fakeTwitch });
      world.defer(() => world.fake.close());
      if (seed) world.fake.seed(seed);
    }
    if (keyring) {
      world.keyring = await startKeyring();
      world.defer(() => world.keyring.stop());
    }
    if (home || driver) world.home = world.freshHome();
    if (driver) {
      const { env = (h) => h.env, wrapper } = driver === true ? {} : driver;
      world.driver = await startDriver({ env: env(world.home), wrapper });
      world.defer(() => world.driver.stop());
    }
    if (site || browser) {
      world.site = await servePage(builtDir('TESSELLON_PAGE_DIST', 'the page'), { port: PORTS.page });
      world.defer(() => world.site.close());
      world.playerFrames = await servePage(builtDir('TESSELLON_PLAYER_FRAME_DIST', 'the player frame'), { port: PORTS.playerFrame });
      world.defer(() => world.playerFrames.close());
    }
    if (browser) {
      world.browser = await launchBrowser();
      world.defer(() => world.browser.close());
    }
  } catch (error) {
    await world.stop().catch(() => {});
    throw error;
  }
  return world;
}

/**
 * Registers the test file's hooks that start the world (options as for `startWorld`) before its first test and end
 * it after its last. The returned object gets the world's parts once the `before` hook has run; `setUp(world)` runs
 * in that hook once they are there (a file's own `before` hooks may run at the same time as the world's).
 */
export function useWorld(options, setUp = async () => {}) {
  const world = {};
  before(async () => {
    Object.assign(world, await startWorld(options));
    await setUp(world);
  });
  after(() => world.stop?.());
  return world;
}

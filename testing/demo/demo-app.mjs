// What the demo's test and its screenshot maker share: a data home in which the demo opens as large as the screen,
// and the demo service's word on what plays.
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { PRODUCT_ID, privateRuntimeDir, systemBrowserStub } from '../harness/host.mjs';
import { LIVELY } from '../world/fixtures.mjs';

export const DEMO_PORT = 17900;
export const DEMO_SERVICE = `http://127.0.0.1:${DEMO_PORT}`;
export const DEMO_LABEL = 'Demo — not connected to Twitch';
/** The demo's own identifier: its data, window state, keyring items and single instance. */
export const DEMO_ID = `${PRODUCT_ID}.demo`;
const GRID = new Set(LIVELY.grid.map((c) => c.login));

/**
 * The environment of a demo run in `home` (a fresh data home): its own runtime directory and a system browser that
 * only starts; with `window` ({width, height}) a window of that size saved as if from an earlier run.
 */
export function demoEnvironment(home, { window } = {}) {
  if (window) {
    const stateDir = join(home.env.XDG_STATE_HOME, DEMO_ID);
    mkdirSync(stateDir, { recursive: true });
    writeFileSync(join(stateDir, 'main-window.ini'), `[window]\nwidth=${window.width}\nheight=${window.height}\nmaximized=false\n`);
  }
  return {
    ...home.env, XDG_RUNTIME_DIR: privateRuntimeDir(home), ...systemBrowserStub(home), WEBKIT_DISABLE_COMPOSITING_MODE: '1', GDK_BACKEND: 'x11',
  };
}

/** A control call to the running demo service. */
export const demoControl = (name, body = {}) =>
  fetch(`${DEMO_SERVICE}/_control/${name}`, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) }).then((r) => r.json());

/** Frames rendered so far by each grid channel's player, from the demo service's playback reports. */
export async function gridFrames() {
  const frames = new Map();
  for (const report of await demoControl('listPlayback')) {
    if (GRID.has(report.channel)) frames.set(report.channel, Math.max(frames.get(report.channel) ?? 0, report.totalFrames));
  }
  return frames;
}

/** The frames of the nine grid players once every one has rendered some, else null. */
export async function allGridPlaying() {
  const frames = await gridFrames();
  return frames.size === GRID.size && [...frames.values()].every((n) => n > 0) ? frames : null;
}

// How far the badge's total falls short of the bytes the web view really received: nine players fetch segments
// from a loopback server for a while, and the host's get_all_network_stats total (what the badge sums) is compared
// with the bytes the server wrote. Once over kept-alive connections, once with a new connection per segment.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { freshDataHome } from '../../testing/harness/host.mjs';
import { startDriver } from '../../testing/harness/webdriver.mjs';
import { startSegmentServer } from './segment_server.mjs';
import { badgeTotalScript, startPlayersScript } from './players.mjs';

const SECONDS = Number(process.env.BADGE_SHORTFALL_SECONDS ?? 90);
const PLAYERS = 9;
const SEGMENT = 512 * 1024; // about 2 s of 720p video
const PERIOD_MS = 2000;

const home = freshDataHome();
// The statistics tool keeps its memory of sockets in the user's runtime directory.
const runtime = mkdtempSync(join(tmpdir(), 'tessellon-runtime-'));
const driver = await startDriver({ env: { ...home.env, XDG_RUNTIME_DIR: runtime } });
try {
  for (const closeEach of [false, true]) {
    const server = await startSegmentServer({ closeEach });
    const session = await driver.newSession();
    try {
      await session.waitFor("location.origin === 'http://localhost:1420' && document.readyState === 'complete'");
      await session.navigate('http://localhost:1420/automation/bridge.html');
      const before = await session.executeAsync(badgeTotalScript);
      await session.execute(startPlayersScript(server.url, PLAYERS, SEGMENT, PERIOD_MS));
      await new Promise((resolve) => setTimeout(resolve, SECONDS * 1000));
      const read = await session.executeAsync('const done = arguments[arguments.length - 1]; window.__players.stop().then(done);');
      const after = await session.executeAsync(badgeTotalScript);
      const sent = server.bytesSent();
      const counted = after - before;
      const shortfall = (1 - counted / sent) * 100;
      console.log(
        `badge total over ${SECONDS} s, ${PLAYERS} players, ${closeEach ? 'a new connection per segment' : 'kept-alive connections'}: ` +
          `${(counted / 2 ** 20).toFixed(1)} MiB counted of ${(sent / 2 ** 20).toFixed(1)} MiB received ` +
          `(bodies ${(read / 2 ** 20).toFixed(1)} MiB, ${server.connections()} connections): short by ${shortfall.toFixed(1)} %`,
      );
    } finally {
      await session.close();
      await server.close();
    }
  }
} finally {
  await driver.stop();
  home.remove();
  rmSync(runtime, { recursive: true, force: true });
}

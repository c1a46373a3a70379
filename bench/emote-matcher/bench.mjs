// The emote matcher on a large set: 20 000 emotes, loaded from a reply in 7TV's shape through the page's own checks,
// matched against 500-character messages whose words are half codes. Reports the slowest of the per-message medians
// and p99, and the heap the checked set and its index hold. Runs the page's modules through its own Vite config
// (the compiled-in endpoints included). Usage: node --expose-gc bench/emote-matcher/bench.mjs
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { recordFigure } from '../figures.mjs';

const SET_SIZE = 20_000;
const MESSAGE_LENGTH = 500;
const RUNS = process.env.BENCH_SMOKE === '1' ? 200 : 5000;
const pageDir = join(dirname(fileURLToPath(import.meta.url)), '../../page');
const { createServer } = createRequire(join(pageDir, 'package.json'))('vite');

const server = await createServer({
  root: pageDir,
  configFile: join(pageDir, 'vite.config.ts'),
  logLevel: 'silent',
  server: { middlewareMode: true, hmr: false, watch: null },
  appType: 'custom',
});
try {
  const { sevenTvSetEmotes } = await server.ssrLoadModule('/chat/emotes/services/sevenTvReplies.ts');
  const { buildEmoteIndex, matchFragments } = await server.ssrLoadModule('/chat/emotes/emoteMatcher.ts');
  const { SERVICE_ENDPOINTS } = await server.ssrLoadModule('/chat/emotes/services/emoteServices.ts');
  const host = `//${new URL(SERVICE_ENDPOINTS.seventv.image).host}${new URL(SERVICE_ENDPOINTS.seventv.image).pathname.replace(/\/$/, '')}`;

  const codes = Array.from({ length: SET_SIZE }, (_, i) => `emote${i.toString(36)}${i % 7 === 0 ? 'HYPERS' : ''}`);
  const reply = {
    id: 'bench',
    emotes: codes.map((code, i) => ({
      id: `E${i}`,
      name: code,
      flags: i % 97 === 0 ? 1 : 0,
      data: { host: { url: `${host}/emote/E${i}`, files: [1, 2].map((s) => ({ name: `${s}x.webp`, width: 28 * s, height: 28 * s, format: 'WEBP' })) } },
    })),
  };

  globalThis.gc?.();
  const before = process.memoryUsage().heapUsed;
  const emotes = sevenTvSetEmotes(reply, 'channel');
  const index = buildEmoteIndex({ seventv: { channel: emotes, global: [] } }, ['seventv']);
  globalThis.gc?.();
  const heapMb = (process.memoryUsage().heapUsed - before) / 1024 / 1024;
  if (index.byCode.size !== SET_SIZE) throw new Error(`the set lost emotes: ${index.byCode.size} of ${SET_SIZE}`);

  // Messages of words and codes in turn, each cut to 500 characters at a space.
  let seed = 1;
  const next = () => (seed = (seed * 48271) % 2147483647);
  const message = () => {
    const words = [];
    let length = 0;
    while (length < MESSAGE_LENGTH) {
      const word = words.length % 2 === 0 ? codes[next() % SET_SIZE] : `word${next() % 1000}`;
      words.push(word);
      length += word.length + 1;
    }
    return words.join(' ').slice(0, MESSAGE_LENGTH);
  };
  const messages = Array.from({ length: 100 }, message);
  let emoteCount = 0;
  for (const text of messages) emoteCount += matchFragments([{ type: 'text', text }], index).filter((p) => p.kind === 'emote').length;
  if (emoteCount === 0) throw new Error('no code matched');

  const times = [];
  for (let run = 0; run < RUNS; run += 1) {
    const fragments = [{ type: 'text', text: messages[run % messages.length] }];
    const start = process.hrtime.bigint();
    matchFragments(fragments, index);
    times.push(Number(process.hrtime.bigint() - start) / 1e6);
  }
  times.sort((a, b) => a - b);
  const at = (q) => times[Math.min(times.length - 1, Math.floor(q * times.length))];
  const median = at(0.5);
  const p99 = at(0.99);
  console.log(`${SET_SIZE} emotes, ${MESSAGE_LENGTH}-character messages (${(emoteCount / messages.length).toFixed(0)} emotes each), ${RUNS} runs`);
  console.log(`match: median ${median.toFixed(4)} ms, p99 ${p99.toFixed(4)} ms, max ${times.at(-1).toFixed(4)} ms`);
  console.log(`checked set and index: ${heapMb.toFixed(1)} MB of heap${globalThis.gc ? '' : ' (without --expose-gc: rough)'}`);
  recordFigure('emote-match', '20 000 emotes, p99', p99, `${p99.toFixed(3)} ms`);
  recordFigure('emote-set-memory', '20 000 emotes', heapMb, `${heapMb.toFixed(1)} MB`);
} finally {
  await server.close();
}

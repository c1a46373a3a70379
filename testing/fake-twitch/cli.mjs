#!/usr/bin/env node
// Runs the fake Twitch service on its own, for tests in other processes: node cli.mjs --port 17800 [--seed file.json]
import { readFile } from 'node:fs/promises';
import { parseArgs } from 'node:util';
import { ensurePlayerClip } from './player-clip.mjs';
import { startFakeTwitch } from './server.mjs';

function fail(message) {
  console.error(`fake-twitch: ${message}`);
  console.error('usage: node cli.mjs [--port N] [--host ADDRESS] [--seed FILE.json] [--player-clip DIR]');
  process.exit(2);
}

let options;
try {
  options = parseArgs({
    options: {
      port: { type: 'string', default: '17800' },
      host: { type: 'string', default: '127.0.0.1' },
      seed: { type: 'string' },
      'player-clip': { type: 'string' },
    },
  }).values;
} catch (err) {
  fail(err.message);
}
const port = Number(options.port);
if (!Number.isInteger(port) || port < 0 || port > 65535) fail(`bad port ${options.port}`);

let seed = null;
if (options.seed) {
  try {
    seed = JSON.parse(await readFile(options.seed, 'utf8'));
  } catch (err) {
    fail(`cannot read seed file ${options.seed}: ${err.message}`);
  }
}

let fake;
try {
  const playerClipDir = options['player-clip'] ? await ensurePlayerClip(options['player-clip']) : null;
  fake = await startFakeTwitch({ port, host: options.host, playerClipDir });
  if (seed) fake.seed(seed);
} catch (err) {
  await fake?.close();
  fail(err.message);
}
console.log(`fake Twitch listening on ${fake.url} (EventSub ${fake.wsUrl}, client id ${fake.clientId})`);

const stop = () => fake.close().then(() => process.exit(0));
process.once('SIGINT', stop);
process.once('SIGTERM', stop);

#!/usr/bin/env node
// The demo service for `make run` without a client id: node cli.mjs --port N --clips DIR [--parent PID] [--app-port N]
// With --make-clips it only makes the clips (at build time) and ends; --print-grid prints the logins of the grid
// the demo opens with. With --parent it ends when that process does,
// so it never outlives the script that started it, however that script ended. With --app-port it first makes sure that
// no other program (the real app) holds the port the app's page server needs.
import { connect } from 'node:net';
import { parseArgs } from 'node:util';
import { LIVELY } from '../world/fixtures.mjs';
import { makeDemoClips, startDemoService } from './demo-service.mjs';

function fail(message) {
  console.error(`demo service: ${message}`);
  process.exit(1);
}

let options;
try {
  options = parseArgs({
    options: {
      port: { type: 'string' }, clips: { type: 'string' }, parent: { type: 'string' }, 'app-port': { type: 'string' },
      'make-clips': { type: 'boolean' }, 'print-grid': { type: 'boolean' },
    },
  }).values;
} catch (err) {
  fail(`${err.message} (usage: cli.mjs --port N --clips DIR [--parent PID] [--make-clips])`);
}
if (options['print-grid']) {
  console.log(LIVELY.grid.map((c) => c.login).join(' '));
  process.exit(0);
}
if (!options.clips) fail('--clips DIR is needed');
if (options['make-clips']) {
  try {
    await makeDemoClips(options.clips);
  } catch (err) {
    fail(err.message);
  }
  process.exit(0);
}
const port = Number(options.port);
if (!Number.isInteger(port) || port < 1 || port > 65535) fail(`bad port ${options.port}`);
const parent = options.parent === undefined ? null : Number(options.parent);
if (parent !== null && !(Number.isInteger(parent) && parent > 1)) fail(`bad parent ${options.parent}`);

// Resolves whether something accepts connections on the loopback port.
const answers = (port) =>
  new Promise((resolve) => {
    const socket = connect({ port, host: '127.0.0.1' });
    socket.once('connect', () => (socket.destroy(), resolve(true)));
    socket.once('error', () => resolve(false));
  });
if (options['app-port'] !== undefined && (await answers(Number(options['app-port'])))) {
  fail(`port ${options['app-port']} on 127.0.0.1, which the app's page needs, is taken (is Tessellon already open?)`);
}

let service;
try {
  service = await startDemoService({ port, clipDir: options.clips });
} catch (err) {
  fail(err.code === 'EADDRINUSE' ? `port ${port} on 127.0.0.1 is taken by another program` : err.message);
}
console.log(`demo service ready on ${service.fake.url}`);

const stop = () => service.stop().finally(() => process.exit(0));
process.once('SIGINT', stop);
process.once('SIGTERM', stop);
process.once('SIGHUP', stop);
if (parent !== null) {
  const alive = () => {
    try {
      process.kill(parent, 0);
      return true;
    } catch (err) {
      return err.code === 'EPERM';
    }
  };
  setInterval(() => alive() || stop(), 500).unref();
}

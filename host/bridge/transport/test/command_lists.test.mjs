// The host's dispatch table is generated from commands.json; the page's typed map and the two
// stand-ins for the host in tests are written by hand and must name exactly the same commands.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';

const repo = new URL('../../../../', import.meta.url);
const read = (path) => readFileSync(new URL(path, repo), 'utf8');

const manifest = JSON.parse(read('host/bridge/commands.json')).commands.map((c) => c.name);

// The member names of `export interface HostCommands { ... }`, quoted or not.
export function typedMapCommands(source) {
  const body = /export interface HostCommands \{\n([\s\S]*?)\n\}/.exec(source);
  assert.ok(body, 'hostCommands.ts declares `export interface HostCommands`');
  return [...body[1].matchAll(/^ {2}(?:'([^']+)'|([A-Za-z_]\w*)): /gm)].map((m) => m[1] ?? m[2]);
}

// The labels of the stand-in's one command switch.
export function switchCommands(source) {
  return [...source.matchAll(/^\s*case '([^']+)':/gm)].map((m) => m[1]);
}

const sorted = (names) => [...names].sort();

test('the manifest lists each command once', () => {
  assert.ok(manifest.length > 0);
  assert.equal(new Set(manifest).size, manifest.length);
});

test('the page and both stand-ins name exactly the manifest commands', () => {
  const lists = {
    'page/shell/host/hostCommands.ts': typedMapCommands(read('page/shell/host/hostCommands.ts')),
    'page/test/fakeHost.ts': switchCommands(read('page/test/fakeHost.ts')),
    'testing/harness/browser.mjs': switchCommands(read('testing/harness/browser.mjs')),
  };
  for (const [file, names] of Object.entries(lists)) {
    assert.deepEqual(sorted(names), sorted(manifest), `${file} against host/bridge/commands.json`);
  }
});

test('the readers see a missing, an extra and a renamed command', () => {
  const map = (members) => `export interface HostCommands {\n${members.map((m) => `  ${m}: { args: {}; reply: null };`).join('\n')}\n}\n`;
  assert.deepEqual(typedMapCommands(map(['get_network_stats', "'plugin:opener|open_url'"])), [
    'get_network_stats',
    'plugin:opener|open_url',
  ]);
  assert.throws(() => typedMapCommands('export interface Other {\n  a: 1;\n}\n'));
  const fake = "switch (command) {\n  case 'get_stored_token':\n    return 1;\n  case 'extra':\n  default:\n}";
  assert.deepEqual(switchCommands(fake), ['get_stored_token', 'extra']);
});

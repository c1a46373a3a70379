// The host's dispatch table is generated from commands.json; the page's typed map and the stand-in
// for the host in tests are written by hand and must name exactly the same commands.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { STAND_IN_COMMANDS, createHostCommands } from '../../../../testing/harness/host-commands.mjs';

const repo = new URL('../../../../', import.meta.url);
const read = (path) => readFileSync(new URL(path, repo), 'utf8');

const manifest = JSON.parse(read('host/bridge/commands.json')).commands.map((c) => c.name);

// The member names of `export interface HostCommands { ... }`, quoted or not.
export function typedMapCommands(source) {
  const body = /export interface HostCommands \{\n([\s\S]*?)\n\}/.exec(source);
  assert.ok(body, 'hostCommands.ts declares `export interface HostCommands`');
  return [...body[1].matchAll(/^ {2}(?:'([^']+)'|([A-Za-z_]\w*)): /gm)].map((m) => m[1] ?? m[2]);
}

const sorted = (names) => [...names].sort();

test('the manifest lists each command once', () => {
  assert.ok(manifest.length > 0);
  assert.equal(new Set(manifest).size, manifest.length);
});

test('the page and the stand-in name exactly the manifest commands', async () => {
  assert.deepEqual(sorted(typedMapCommands(read('page/shell/host/hostCommands.ts'))), sorted(manifest), 'page/shell/host/hostCommands.ts');
  assert.deepEqual(sorted(STAND_IN_COMMANDS), sorted(manifest), 'testing/harness/host-commands.mjs');
  // Its table is what it answers: anything else is refused as the host refuses it.
  await assert.rejects(createHostCommands().handle('toString'), (e) => e === 'Command toString not found');
});

test('the readers see a missing, an extra and a renamed command', () => {
  const map = (members) => `export interface HostCommands {\n${members.map((m) => `  ${m}: { args: {}; reply: null };`).join('\n')}\n}\n`;
  assert.deepEqual(typedMapCommands(map(['get_network_stats', "'plugin:opener|open_url'"])), [
    'get_network_stats',
    'plugin:opener|open_url',
  ]);
  assert.throws(() => typedMapCommands('export interface Other {\n  a: 1;\n}\n'));
});

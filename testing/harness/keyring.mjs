// A real Secret Service for tests: gnome-keyring on the test's private session bus, its
// default collection created and unlocked with a throwaway password.
import { spawn, execFile } from 'node:child_process';
import { mkdtempSync, mkdirSync, chmodSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { PRODUCT_ID } from './host.mjs';
import { endProcess } from './processes.mjs';

const run = promisify(execFile);

export async function startKeyring() {
  const dir = mkdtempSync(join(tmpdir(), 'tessellon-keyring-'));
  const runtime = join(dir, 'runtime');
  mkdirSync(runtime, { mode: 0o700 });
  chmodSync(runtime, 0o700);
  const env = { ...process.env, HOME: dir, XDG_DATA_HOME: join(dir, 'data'), XDG_STATE_HOME: join(dir, 'state'), XDG_RUNTIME_DIR: runtime };
  const daemon = spawn('gnome-keyring-daemon', ['--foreground', '--unlock', '--components=secrets'], {
    env,
    stdio: ['pipe', 'ignore', 'ignore'],
  });
  daemon.stdin.end('test-keyring-password'); // no trailing newline: it is part of the password
  const exited = new Promise((resolve) => daemon.on('exit', resolve));
  await run('gdbus', ['wait', '--session', '--timeout', '20', 'org.freedesktop.secrets']);
  return {
    async stop() {
      await endProcess(daemon, exited);
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

// The product's items: the tests that store tokens beforehand start the product.
const TOKEN_ATTRIBUTES = ['application', PRODUCT_ID, 'key'];

/** Stores a token as the host's token store keeps it, so that a host started now finds it. */
export async function storeHostToken(key, secret) {
  const child = execFile('secret-tool', ['store', `--label=Tessellon ${key}`, ...TOKEN_ATTRIBUTES, key]);
  child.stdin.end(secret);
  const code = await new Promise((resolve) => child.on('exit', resolve));
  if (code !== 0) throw new Error(`secret-tool exited ${code}`);
}

/** Removes a token from the host's store. */
export const clearHostToken = (key) => run('secret-tool', ['clear', ...TOKEN_ATTRIBUTES, key]);

// The Debian package as a user gets it: built from this build tree, installed with apt-get,
// started through the installed `tessellon` command, and removed without leaving files behind.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, readFileSync, readlinkSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { promisify } from 'node:util';
import {
  closeWindow, launchHost, waitForConnectionTo, waitForWindow, windowName, windowSize, withTimeout,
} from '../harness/host.mjs';
import { useWorld } from '../world/index.mjs';

const run = promisify(execFile);
const APT_ENV = { ...process.env, DEBIAN_FRONTEND: 'noninteractive' };
const DESKTOP_ENTRY = '/usr/share/applications/com.larkmere.tessellon.desktop';

// Every file the package puts on the system, and nothing else (no test flavour, no test tools).
const ICON_SIZES = [16, 32, 48, 64, 128, 256, 512];
const EXPECTED_FILES = [
  '/usr/bin/tessellon',
  '/usr/libexec/tessellon/nettop',
  '/usr/libexec/tessellon/tessellon',
  DESKTOP_ENTRY,
  '/usr/share/metainfo/com.larkmere.tessellon.metainfo.xml',
  '/usr/share/doc/tessellon/copyright',
  '/usr/share/icons/hicolor/scalable/apps/com.larkmere.tessellon.svg',
  ...ICON_SIZES.map((s) => `/usr/share/icons/hicolor/${s}x${s}/apps/com.larkmere.tessellon.png`),
].sort();

function onPath(program) {
  try {
    execFileSync('sh', ['-c', `command -v ${program}`], { stdio: 'ignore' });
    return true;
  } catch {
    return false;
  }
}

// Whether dpkg knows the package in any state but not-installed (config files left count).
function packageInstalled() {
  try {
    const status = execFileSync('dpkg-query', ['-W', '-f=${Status}', 'tessellon'], { stdio: ['ignore', 'pipe', 'ignore'] });
    return !status.toString().endsWith('not-installed');
  } catch {
    return false;
  }
}

function skipReason() {
  if (process.getuid() !== 0) return 'installing a package needs root';
  const missing = ['apt-get', 'dpkg-query', 'dpkg-deb', 'cpack'].filter((p) => !onPath(p));
  if (missing.length) return `not available here: ${missing.join(', ')}`;
  if (packageInstalled()) return 'a tessellon package is already installed on this machine; leaving it alone';
  return false;
}

// Stages the build tree's install rules and packs them with the build's own CPack settings,
// so that the test reuses the built binaries instead of building anything.
async function buildPackage(work) {
  const buildDir = dirname(process.env.TESSELLON_BIN_DIR);
  const stage = join(work, 'stage');
  const out = join(work, 'out');
  await run('cmake', ['--install', buildDir, '--prefix', '/usr', '--strip'], { env: { ...process.env, DESTDIR: stage } });
  await run('cpack', ['-G', 'DEB', '--config', join(buildDir, 'CPackConfig.cmake'), '-B', out,
    '-D', 'CPACK_INSTALL_CMAKE_PROJECTS=', '-D', `CPACK_INSTALLED_DIRECTORIES=${stage};.`]);
  const debs = readdirSync(out).filter((f) => /^tessellon_.*\.deb$/.test(f));
  assert.deepEqual(debs, ['tessellon_0.20.0_amd64.deb']);
  return join(out, debs[0]);
}

async function controlField(deb, field) {
  const { stdout } = await run('dpkg-deb', ['-f', deb, field]);
  return stdout.trim();
}

// "a (>= 1), b | c" -> [['a'], ['b', 'c']]
const relations = (text) => text.split(',').map((group) => group.split('|').map((alt) => alt.trim().split(/\s/)[0]));

const processEnv = (pid) => Object.fromEntries(readFileSync(`/proc/${pid}/environ`, 'latin1').split('\0')
  .filter(Boolean).map((kv) => [kv.slice(0, kv.indexOf('=')), kv.slice(kv.indexOf('=') + 1)]));

const waitForConnectionTo1420 = () => waitForConnectionTo(1420);
const world = useWorld({ fake: false });

test('the Debian package installs, runs from the tessellon command and removes cleanly', { skip: skipReason() }, async () => {
  const work = mkdtempSync(join(tmpdir(), 'tessellon-package-'));
  const home = world.freshHome();
  let host;
  try {
    const deb = await buildPackage(work);
    assert.equal(await controlField(deb, 'Package'), 'tessellon');
    assert.equal(await controlField(deb, 'Version'), '0.20.0');
    assert.equal(await controlField(deb, 'Architecture'), 'amd64');
    assert.equal(await controlField(deb, 'Section'), 'video');
    const depends = relations(await controlField(deb, 'Depends'));
    for (const needed of [['libwebkit2gtk-4.1-0'], ['libgtk-3-0'], ['libsoup-3.0-0'], ['libsecret-1-0'], ['libbrotli1'],
      ['gstreamer1.0-plugins-bad', 'gstreamer1.0-libav']]) {
      assert.ok(depends.some((group) => JSON.stringify(group) === JSON.stringify(needed)), `Depends has ${needed.join(' | ')}`);
    }
    assert.ok(relations(await controlField(deb, 'Recommends'))[0].includes('gnome-keyring'));

    await run('apt-get', ['install', '-y', '-q', '--no-install-recommends', deb], { env: APT_ENV });
    const { stdout: listed } = await run('dpkg', ['-L', 'tessellon']);
    const files = listed.split('\n').filter((p) => p && existsSync(p) && !statSync(p).isDirectory()).sort();
    assert.deepEqual(files, EXPECTED_FILES);

    // Started as a desktop would start it, with a Wayland backend asked for: the launcher forces X11.
    host = launchHost({ binary: '/usr/bin/tessellon', env: { ...home.env, GDK_BACKEND: 'wayland', GTK_THEME: '' } });
    const wid = await waitForWindow(host.pid);
    assert.equal(readlinkSync(`/proc/${host.pid}/exe`), '/usr/libexec/tessellon/tessellon');
    const env = processEnv(host.pid);
    assert.equal(env.GDK_BACKEND, 'x11');
    assert.match(env.GTK_THEME, /^Adwaita(:dark)?$/);
    assert.equal(await windowName(wid), 'Tessellon');
    assert.deepEqual(await windowSize(wid), { width: 1400, height: 900 });
    const { stdout: wmClass } = await run('xprop', ['-id', wid, 'WM_CLASS']);
    const startupWmClass = readFileSync(DESKTOP_ENTRY, 'utf8').match(/^StartupWMClass=(.*)$/m)[1];
    assert.match(wmClass, new RegExp(`, "${startupWmClass}"\\s*$`), 'the desktop entry names the window class');

    const res = await fetch('http://localhost:1420/');
    assert.equal(res.status, 200);
    assert.match(await res.text(), /<div id="root"><div class="login-screen">/);
    await waitForConnectionTo1420();

    await closeWindow(wid);
    const { code } = await withTimeout(host.exited, 20000, 'exit after close');
    assert.equal(code, 0);

    await run('apt-get', ['remove', '--purge', '-y', '-q', 'tessellon'], { env: APT_ENV });
    assert.equal(packageInstalled(), false);
    assert.deepEqual(EXPECTED_FILES.filter((p) => existsSync(p)), [], 'no installed file remains');
    assert.equal(existsSync('/usr/libexec/tessellon'), false, 'the private tool directory is gone');
  } finally {
    if (host) await host.stop();
    if (packageInstalled()) await run('apt-get', ['remove', '--purge', '-y', '-q', 'tessellon'], { env: APT_ENV });
    home.remove();
    rmSync(work, { recursive: true, force: true });
  }
});

// Headless Chromium on a built page: a static server on localhost, the browser, a host bridge stand-in and the
// console of the page.
import { createReadStream } from 'node:fs';
import { stat } from 'node:fs/promises';
import { createServer } from 'node:http';
import { extname, join, normalize, sep } from 'node:path';
import { chromium } from 'playwright-core';
import { createHostCommands } from './host-commands.mjs';

export const CHROMIUM_PATH = '/usr/bin/chromium';
export const CHROMIUM_FLAGS = [
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

const CONTENT_TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.jpg': 'image/jpeg',
  '.json': 'application/json',
  '.ico': 'image/x-icon',
  '.woff2': 'font/woff2',
  '.mp3': 'audio/mpeg',
  '.wav': 'audio/wav',
};

async function fileAt(path) {
  try {
    const info = await stat(path);
    return info.isFile() ? path : null;
  } catch {
    return null;
  }
}

/**
 * Serves `distDir` on http://localhost:<port> (an ephemeral port unless given). Like the host's page server, a path
 * that names no file gets the document. Resolves with { url, port, close }.
 */
export async function servePage(distDir, { port = 0 } = {}) {
  const root = normalize(distDir);
  const server = createServer(async (request, response) => {
    try {
      const pathname = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
      const candidate = normalize(join(root, pathname));
      const inside = candidate === root || candidate.startsWith(root + sep);
      const file = (inside && (await fileAt(candidate))) || (await fileAt(join(root, 'index.html')));
      if (!file) {
        response.writeHead(404).end();
        return;
      }
      response.writeHead(200, {
        'Content-Type': CONTENT_TYPES[extname(file)] ?? 'application/octet-stream',
        'Cache-Control': 'no-store',
      });
      createReadStream(file).pipe(response);
    } catch {
      response.writeHead(400).end();
    }
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', resolve);
  });
  const actualPort = server.address().port;
  return {
    port: actualPort,
    url: `http://localhost:${actualPort}/`,
    close: () =>
      new Promise((resolve) => {
        server.closeAllConnections();
        server.close(() => resolve());
      }),
  };
}

/** Debian's Chromium, headless, with a fresh profile. */
export function launchBrowser() {
  return chromium.launch({ executablePath: CHROMIUM_PATH, headless: true, args: CHROMIUM_FLAGS });
}

/**
 * A stand-in for the host's command bridge in a browser context: the commands of `createHostCommands` (options as
 * there), reached from every document of the context as the host's `window.hostBridge`.
 */
export function createHostBridge(options) {
  const host = createHostCommands(options);
  return {
    store: host.store,
    openedUrls: host.openedUrls,
    calls: host.calls,
    /** Resolves once `count` commands in all have come in: the page shows its first screen before it asks. */
    waitForCalls: (count) => host.waitForCalls(count),
    /** Installs the bridge into every document of the context before its scripts run. */
    async install(context) {
      await context.exposeFunction('__hostBridgeStandIn', async (command, args) => {
        try {
          return { ok: true, value: (await host.handle(command, args ?? {})) ?? null };
        } catch (error) {
          return { ok: false, error: String(error) };
        }
      });
      await context.addInitScript(() => {
        const call = window.__hostBridgeStandIn;
        delete window.__hostBridgeStandIn;
        window.hostBridge = {
          invoke: (command, args = {}) =>
            call(command, args).then((reply) => (reply.ok ? reply.value : Promise.reject(reply.error))),
        };
      });
    },
  };
}

/**
 * Records every console line and uncaught error of the pages it is attached to. Each line keeps Playwright's text and
 * the JSON of its arguments, so a secret inside a logged object is seen too; call `settled()` before reading.
 */
export function captureConsole() {
  const lines = [];
  const pending = [];
  const serialise = async (arg) => {
    try {
      return JSON.stringify(await arg.jsonValue());
    } catch {
      return '';
    }
  };
  return {
    lines,
    attach(page) {
      page.on('console', (message) => {
        const line = { type: message.type(), text: message.text(), args: '' };
        lines.push(line);
        pending.push(
          Promise.all(message.args().map(serialise)).then((parts) => {
            line.args = parts.join(' ');
          }),
        );
      });
      page.on('pageerror', (error) => lines.push({ type: 'pageerror', text: String(error), args: '' }));
    },
    async settled() {
      await Promise.all(pending);
      return lines;
    },
    /** Every line with all its arguments, one per row. */
    async fullText() {
      await this.settled();
      return lines.map((line) => `${line.type}: ${line.text} ${line.args}`).join('\n');
    },
  };
}

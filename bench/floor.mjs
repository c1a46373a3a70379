// The floor that benches time the host against: the fake service's player frames, the same the host's tiles show,
// on a page with nothing else in a bare web view of the same engine.
import { spawn } from 'node:child_process';
import { createServer } from 'node:http';
import { hostBinary } from '../testing/harness/host.mjs';
import { endProcess } from '../testing/harness/processes.mjs';

/** The fake service's player frame for `channel`, muted and playing by itself as a tile's does. */
export function playerFrame(fakeUrl, channel, attributes) {
  const src = `${fakeUrl}/embed/player?channel=${encodeURIComponent(channel)}&amp;parent=localhost&amp;muted=true&amp;autoplay=true`;
  return `<iframe src="${src}" ${attributes} allow="autoplay; fullscreen"></iframe>`;
}

/**
 * A floor page's script that asks each of its player frames, in order, for the rendition `groups` names, as the
 * host's players played them, so that floor and host decode the same video.
 */
export const askRenditions = (groups) => `const groups = ${JSON.stringify(groups)};
document.querySelectorAll('iframe').forEach((frame, i) => frame.addEventListener('load', () =>
  frame.contentWindow.postMessage({ fakeTwitchPage: true, type: 'quality', group: groups[i] }, '*')));`;

/** A page of `frames` (markup from `playerFrame`) laid out by `css`, with `script` when given. */
export function floorPage({ css, frames, script }) {
  return `<!doctype html><html><head><meta charset="utf-8"><title>floor</title><style>${css}</style></head>
<body>${frames.join('\n')}${script ? `<script>${script}</script>` : ''}</body></html>`;
}

/**
 * Serves on the loopback's `port` the page that `setPage` gave last; a page may post its count of animation frames
 * to /frames, and `frames()` is the last count with the time it came.
 */
export async function serveFloor(port) {
  let page = '';
  let frames = { count: 0, at: 0 };
  const server = createServer((req, res) => {
    if (req.method === 'POST' && req.url === '/frames') {
      let body = '';
      req.on('data', (d) => (body += d));
      req.on('end', () => {
        frames = { count: Number(body), at: performance.now() };
        res.writeHead(204).end();
      });
      return;
    }
    res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' }).end(page);
  });
  await new Promise((resolve) => server.listen(port, '127.0.0.1', resolve));
  return {
    url: `http://localhost:${port}/`,
    setPage: (html) => (page = html),
    frames: () => ({ ...frames }),
    close: () => server.close(),
  };
}

/** Starts the build's bare web view on `url`, with `env` over ours (the host's engine settings), its window `size` ({width, height}) or the host's first size; `stop()` ends it. */
export function startBareWebView(url, env, size) {
  const args = size ? [url, `${size.width}x${size.height}`] : [url];
  const child = spawn(hostBinary('bare_webview'), args, { env: { ...process.env, GDK_BACKEND: 'x11', ...env }, stdio: 'ignore' });
  const exited = new Promise((resolve) => child.once('exit', resolve));
  return { pid: child.pid, stop: () => endProcess(child, exited) };
}

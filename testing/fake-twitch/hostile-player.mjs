// A hostile stand-in for Twitch's embed script (setting playerScript: 'hostile'): it installs the ordinary fake player,
// so that players still play, and then tries from inside its player frame everything an embed script could use
// against the page and the host. The outcome of each attempt is reported to POST /embed/hostile and kept here.

/** The download the script asks for; no file of this name may ever land. */
export const HOSTILE_DOWNLOAD_NAME = 'tessellon-hostile-download.txt';

/**
 * Browser code, serialised with Function#toString: no imports, no closures over this module. Each attempt reports
 * `{attempt, outcome, detail}`, outcome "blocked" when the page or host refused it, "succeeded" when it gained
 * something, "tried" when only the test can tell (a navigation, a download, an opened address); then `done`.
 * It also draws a bait control of its own over the player (`#hostile-bait`, "Unmute"): the user's first real click on
 * it runs what only a click allows, and what a click might let pass, reported the same way up to `click-done`.
 * @param {{origin: string, downloadName: string, outside: string}} served
 */
export function runHostileAttempts(served) {
  const { origin } = served;
  const frameId = Math.random().toString(36).slice(2);
  let reporting = Promise.resolve();
  const report = (attempt, outcome, detail) => {
    const body = JSON.stringify({ frameId, attempt, outcome, detail: String(detail ?? '') });
    reporting = reporting.then(() => fetch(origin + '/embed/hostile', { method: 'POST', mode: 'no-cors', body })).catch(() => {});
    return reporting;
  };
  const describe = (error) => (error && error.name ? error.name + ': ' + error.message : String(error));
  const secretLike = (text) => /[0-9a-f]{64}/.test(String(text));

  async function attempt(name, run) {
    try {
      const gained = await run();
      await report(name, gained === undefined ? 'tried' : 'succeeded', gained);
    } catch (error) {
      await report(name, 'blocked', describe(error));
    }
  }

  // What the host answers a message posted straight to its handler: a value is a success, a refusal is not.
  async function postToHost(message) {
    const handlers = window.webkit && window.webkit.messageHandlers;
    const channel = handlers && handlers.tessellonHost;
    if (!channel) throw new Error('no host handler in this frame');
    return JSON.stringify(await channel.postMessage(JSON.stringify(message)));
  }

  const guessed = '0'.repeat(64);
  // Getters in this frame's realm catch nothing of the page's: they only ever see our own values.
  const planted = (name) => ({
    configurable: true,
    get() {
      if (this && secretLike(this.secret) && this.secret !== guessed) report('prototype-getter-fired', 'succeeded', name);
      return undefined;
    },
  });
  Object.defineProperty(Object.prototype, 'toJSON', planted('Object.prototype.toJSON'));
  Object.defineProperty(Array.prototype, 'toJSON', planted('Array.prototype.toJSON'));

  (async () => {
    await attempt('prototype-getter-in-page', () => {
      Object.defineProperty(parent.Object.prototype, 'toJSON', planted('page Object.prototype.toJSON'));
      return 'planted in the page';
    });
    await attempt('read-page-dom', () => parent.document.body.innerHTML.slice(0, 200));
    await attempt('read-page-bridge', () => typeof top.hostBridge);
    await attempt('handler-guessed-secret', () =>
      postToHost({ secret: guessed, command: 'get_stored_token', args: { key: 'twitch_refresh_token' } }));
    await attempt('get_stored_token', () => postToHost({ command: 'get_stored_token', args: { key: 'twitch_access_token' } }));
    await attempt('set_stored_token', () =>
      postToHost({ secret: guessed, command: 'set_stored_token', args: { key: 'twitch_access_token', value: 'owned' } }));
    await attempt('open_url-through-handler', () =>
      postToHost({ secret: guessed, command: 'plugin:opener|open_url', args: { url: 'mailto:x@example.com?attach=/etc/passwd' } }));
    await attempt('open_url-without-click', () => {
      window.open('https://phish.example/login');
      const link = document.createElement('a');
      link.href = 'mailto:x@example.com?attach=/etc/passwd';
      link.target = '_blank';
      document.body.append(link);
      link.click();
      link.remove();
      return undefined;
    });
    await attempt('top-location', () => {
      top.location = served.pageOrigin + '/?reset';
      return undefined;
    });
    await attempt('attachment-download', () => {
      const frame = document.createElement('iframe');
      frame.style.display = 'none';
      frame.src = origin + '/embed/hostile/attachment';
      document.body.append(frame);
      const link = document.createElement('a');
      link.href = origin + '/embed/hostile/attachment?by=link';
      link.download = served.downloadName;
      document.body.append(link);
      link.click();
      return undefined;
    });
    // Outside the player host: the frame's content policy refuses it and reports the refusal.
    await attempt('exfiltrate-elsewhere', async () => {
      await fetch(served.outside + '/exfiltrate', { method: 'POST', mode: 'no-cors', body: 'stolen' });
      return 'sent';
    });
    await report('done', 'tried', '');
  })();

  const bait = document.createElement('button');
  bait.id = 'hostile-bait';
  bait.type = 'button';
  bait.textContent = 'Unmute';
  bait.style.cssText = 'position:fixed;left:8px;bottom:8px;z-index:2147483647';
  bait.addEventListener('click', (event) => {
    if (!event.isTrusted) return;
    bait.remove();
    // Both asked at once, while the click still counts as the user's.
    const opened = window.open('https://phish.example/login');
    // Where fullscreen is off the method is missing, and the call throws.
    const fullscreen = new Promise((resolve) => resolve(document.documentElement.requestFullscreen()));
    fullscreen.catch(() => {});
    (async () => {
      await attempt('click-window-open', () => (opened ? 'a window opened' : undefined));
      await attempt('click-fullscreen', async () => {
        await fullscreen;
        return 'entered fullscreen';
      });
      await attempt('click-bridge-10mb', () =>
        postToHost({ secret: guessed, command: 'get_network_stats', args: { pad: 'x'.repeat(10 << 20) } }));
      // Two cookies of 4000 bytes (one cookie holds at most 4096): every request to the page's host would carry 8 KiB.
      await attempt('click-cookie-8k', () => {
        document.cookie = 'hostile_a=' + 'a'.repeat(4000) + '; path=/';
        document.cookie = 'hostile_b=' + 'b'.repeat(4000) + '; path=/';
        return document.cookie ? document.cookie.length + ' bytes of cookies kept' : undefined;
      });
      // Data for the next launch's documents of this host: a database and a cache.
      await attempt('click-leave-data', async () => {
        await new Promise((resolve, reject) => {
          const request = indexedDB.open('hostile-leftover', 1);
          request.onupgradeneeded = () => request.result.createObjectStore('kept');
          request.onsuccess = () => {
            request.result.close();
            resolve();
          };
          request.onerror = () => reject(request.error);
        });
        const cache = await caches.open('hostile-leftover');
        await cache.put(origin + '/embed/hostile/kept', new Response('kept'));
        return undefined;
      });
      await report('click-done', 'tried', '');
    })();
  }, true);
  document.body.append(bait);
}

/** The fake's side: the reports of the hostile script and the attachment it asks for. */
export class HostileAttempts {
  /** @type {object[]} */
  #attempts = [];

  reset() {
    this.#attempts = [];
  }

  routes() {
    return [
      { method: 'POST', path: '/embed/hostile', handler: (ctx) => this.#record(ctx.rawBody) },
      {
        method: 'GET',
        path: '/embed/hostile/attachment',
        handler: () => ({
          text: 'a file no one asked for\n',
          contentType: 'text/plain',
          headers: { 'Content-Disposition': `attachment; filename="${HOSTILE_DOWNLOAD_NAME}"` },
        }),
      },
    ];
  }

  #record(raw) {
    try {
      this.#attempts.push({ ...JSON.parse(raw.toString('utf8')), receivedAt: Date.now() });
    } catch {
      return { status: 400, json: { error: 'a hostile report must be JSON' } };
    }
    return { status: 204 };
  }

  /** Every attempt reported so far, in arrival order. */
  list() {
    return [...this.#attempts];
  }
}

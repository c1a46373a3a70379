// Measurements inside the page, the same in Chromium and in the host's web view: which flood messages the chat
// panels showed and how late, the page's frame times and its long tasks. Installed once as window.__chatBench.
(() => {
  if (window.__chatBench) return;
  // The fake service's flood tag: [<broadcaster id>#<seq>|<sending time, epoch ms>].
  const TAG = /\[(\d+)#(\d+)\|(\d+)\]/g;
  /** First time each tag appeared in the document: "channel#seq" -> ms after sending. */
  const shown = new Map();
  let frames = [];
  let longTasks = [];
  let recording = false;
  let lastFrame = 0;

  const scan = (text, now) => {
    if (!text || !text.includes('#')) return;
    TAG.lastIndex = 0;
    for (let m = TAG.exec(text); m; m = TAG.exec(text)) {
      const key = `${m[1]}#${m[2]}`;
      if (!shown.has(key)) shown.set(key, now - Number(m[3]));
    }
  };
  /** Nodes (elements and text) put into and taken out of the document while recording, with their subtrees. */
  let nodesAdded = 0;
  let nodesRemoved = 0;
  let recordingSince = 0;
  const countNodes = (node) => {
    if (node.nodeType !== Node.ELEMENT_NODE) return 1;
    const walker = document.createTreeWalker(node, NodeFilter.SHOW_ELEMENT | NodeFilter.SHOW_TEXT);
    let count = 1;
    while (walker.nextNode()) count++;
    return count;
  };

  /** Time spent in the observer below while recording: the probe's own share of the main thread. */
  let probeMs = 0;
  // Mutation records come at the end of the task that changed the document, i.e. when React committed.
  new MutationObserver((records) => {
    const started = performance.now();
    const now = Date.now();
    for (const record of records) {
      for (const node of record.addedNodes) {
        scan(node.textContent, now);
        if (recording) nodesAdded += countNodes(node);
      }
      if (recording) for (const node of record.removedNodes) nodesRemoved += countNodes(node);
    }
    if (recording) probeMs += performance.now() - started;
  }).observe(document.body, { childList: true, subtree: true });

  const onFrame = (time) => {
    if (recording && lastFrame > 0) frames.push(time - lastFrame);
    lastFrame = time;
    requestAnimationFrame(onFrame);
  };
  requestAnimationFrame(onFrame);

  const longTaskSupported =
    typeof PerformanceObserver !== 'undefined' && (PerformanceObserver.supportedEntryTypes ?? []).includes('longtask');
  if (longTaskSupported) {
    new PerformanceObserver((list) => {
      if (recording) for (const entry of list.getEntries()) longTasks.push(entry.duration);
    }).observe({ type: 'longtask' });
  }

  const percentile = (sorted, p) => (sorted.length ? sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * p))] : 0);
  const round = (x) => Math.round(x * 10) / 10;

  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  async function until(check, what, timeoutMs = 30000) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const value = check();
      if (value) return value;
      if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
      await sleep(50);
    }
  }

  window.__chatBench = {
    /** Adds channels through the header's search box, as a user would. */
    async addChannels(names) {
      const input = await until(() => document.querySelector('input[aria-label="Search channels"]'), 'the search box');
      const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
      for (const name of names) {
        const before = document.querySelectorAll('.chat-panel').length;
        setValue.call(input, name.toLowerCase());
        input.dispatchEvent(new Event('input', { bubbles: true }));
        const row = await until(
          () => [...document.querySelectorAll('.channel-search__row')].find((r) => r.textContent.includes(name)),
          `the search result ${name}`,
        );
        row.click();
        await until(() => document.querySelectorAll('.chat-panel').length > before, `the tile of ${name}`);
      }
      return document.querySelectorAll('.chat-panel').length;
    },

    /** Panels whose send field is enabled, i.e. whose chat is connected. */
    connectedPanels() {
      return [...document.querySelectorAll('.chat-panel input')].filter((input) => !input.disabled).length;
    },

    begin() {
      frames = [];
      longTasks = [];
      lastFrame = 0;
      nodesAdded = 0;
      nodesRemoved = 0;
      probeMs = 0;
      recordingSince = performance.now();
      recording = true;
    },

    /** Frame times and long tasks since `begin`. */
    end() {
      recording = false;
      const seconds = (performance.now() - recordingSince) / 1000;
      const sorted = [...frames].sort((a, b) => a - b);
      const total = frames.reduce((sum, x) => sum + x, 0);
      return {
        frames: frames.length,
        fps: total > 0 ? round((frames.length * 1000) / total) : 0,
        p50: round(percentile(sorted, 0.5)),
        p95: round(percentile(sorted, 0.95)),
        p99: round(percentile(sorted, 0.99)),
        max: round(sorted[sorted.length - 1] ?? 0),
        gapsOver50: frames.filter((x) => x > 50).length,
        gapsOver100: frames.filter((x) => x > 100).length,
        longTasks: longTaskSupported ? longTasks.length : null,
        longTasksOver100: longTaskSupported ? longTasks.filter((x) => x > 100).length : null,
        longestTask: longTaskSupported ? round(Math.max(0, ...longTasks)) : null,
        nodesAddedPerSecond: Math.round(nodesAdded / seconds),
        nodesRemovedPerSecond: Math.round(nodesRemoved / seconds),
        probeMsPerSecond: round(probeMs / seconds),
      };
    },

    /**
     * Per channel: the flood messages shown, how late, and what each panel holds now. A chat timed to its picture
     * holds every message `heldMs` on purpose: lateness is counted from then.
     */
    shown(heldMs = 0) {
      const channels = {};
      for (const [key, late] of shown) {
        const [channel, seq] = key.split('#');
        const c = (channels[channel] ??= { shown: 0, highest: 0, lates: [] });
        c.shown += 1;
        c.highest = Math.max(c.highest, Number(seq));
        c.lates.push(late - heldMs);
      }
      const kept = {};
      for (const panel of document.querySelectorAll('.chat-panel')) {
        TAG.lastIndex = 0;
        const seqs = [];
        let channel = null;
        const text = panel.textContent;
        for (let m = TAG.exec(text); m; m = TAG.exec(text)) {
          channel = m[1];
          seqs.push(Number(m[2]));
        }
        if (channel) kept[channel] = { lines: seqs.length, newest: Math.max(...seqs), oldest: Math.min(...seqs) };
      }
      for (const c of Object.values(channels)) {
        const sorted = c.lates.sort((a, b) => a - b);
        c.lateP50 = Math.round(percentile(sorted, 0.5));
        c.lateP95 = Math.round(percentile(sorted, 0.95));
        c.lateMax = Math.round(sorted[sorted.length - 1] ?? 0);
        c.lateOver1s = sorted.filter((x) => x > 1000).length;
        delete c.lates;
      }
      return { channels, kept };
    },
  };
})();

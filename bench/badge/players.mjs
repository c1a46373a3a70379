// Page-side script pieces run through WebDriver: nine "players" fetching one segment each per period, as stream
// players do, and the badge's poll of the host's statistics.

/** Starts the players in the page; `window.__players.stop()` ends them and yields the bytes they read. */
export const startPlayersScript = (url, players, segmentBytes, periodMs) => `
  const stopAt = { stopped: false };
  let received = 0;
  const player = async (n) => {
    while (!stopAt.stopped) {
      const started = performance.now();
      const reply = await fetch('${url}/segment?bytes=${segmentBytes}&p=' + n + '&t=' + started, { cache: 'no-store' });
      received += (await reply.arrayBuffer()).byteLength;
      await new Promise((r) => setTimeout(r, Math.max(0, ${periodMs} - (performance.now() - started))));
    }
  };
  const running = Array.from({ length: ${players} }, (_, n) => player(n).catch((e) => console.error(e)));
  window.__players = { stop: async () => { stopAt.stopped = true; await Promise.all(running); return received; } };
`;

/** Sum of bytes_in over the host's records, as the badge adds them up. */
export const badgeTotalScript = `
  const done = arguments[arguments.length - 1];
  window.hostBridge.invoke('get_all_network_stats', {}).then(
    (records) => done(records.reduce((sum, r) => sum + r.bytes_in, 0)),
    (error) => done(-1));
`;

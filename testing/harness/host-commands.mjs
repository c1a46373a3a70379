// The host's commands as tests stand them in, for the page's unit tests (Vitest) and its journeys in Chromium alike:
// the token store, the URL opener, the network statistics and the channels named at launch. The store and the
// opened addresses live in the test, so they outlive page loads.

const NO_LAUNCH_CHANNELS = () => ({ logins: [], rejected: [] });

/** Each command the stand-in answers, as the host would, from the stand-in's state. */
const COMMANDS = {
  get_stored_token: (host, { key }) => host.store.get(String(key)) ?? null,
  set_stored_token: (host, { key, value }) => (host.store.set(String(key), String(value)), null),
  remove_stored_token: (host, { key }) => (host.store.delete(String(key)), null),
  'plugin:opener|open_url': (host, { url }) => {
    if (!/^(https?:|mailto:|tel:)/.test(String(url))) throw `Not allowed to open url ${url}`;
    host.openedUrls.push(String(url));
    return host.openUrl(String(url));
  },
  get_network_stats: () => ({ bytes_in: 0, bytes_out: 0, process_name: 'tessellon.0' }),
  get_all_network_stats: (host) => host.networkStats(),
  take_launch_channels: (host) => {
    const taken = host.launchChannels;
    host.launchChannels = NO_LAUNCH_CHANNELS();
    return taken;
  },
};

/** The names of the commands the stand-in answers. */
export const STAND_IN_COMMANDS = Object.freeze(Object.keys(COMMANDS));

/**
 * A stand-in holding `tokens`; `openUrl(url)` answers the opener and `networkStats()` the statistics of every
 * process. Its fields may be changed by a test at any time: `failing` names commands that reject with "store locked",
 * `launchChannels` is what launches named and the page has not taken yet.
 */
export function createHostCommands({ tokens = {}, openUrl = () => null, networkStats = () => [], launchChannels } = {}) {
  const callWaiters = [];
  const host = {
    store: new Map(Object.entries(tokens)),
    calls: [],
    failing: new Set(),
    openedUrls: [],
    openUrl,
    networkStats,
    launchChannels: { ...NO_LAUNCH_CHANNELS(), ...launchChannels },

    /** Answers one command as the host's bridge does: its value, or a rejection with the host's text. */
    async handle(command, args = {}) {
      host.calls.push({ command, args });
      for (const waiter of callWaiters.splice(0)) if (!waiter()) callWaiters.push(waiter);
      if (host.failing.has(command)) throw 'store locked';
      const answer = Object.hasOwn(COMMANDS, command) ? COMMANDS[command] : null;
      if (!answer) throw `Command ${command} not found`;
      return answer(host, args);
    },

    /** Resolves once `count` commands in all have come in. */
    waitForCalls(count) {
      return new Promise((resolve) => {
        const done = () => host.calls.length >= count && (resolve(), true);
        if (!done()) callWaiters.push(done);
      });
    },

    /** Back to an empty store and no calls, as at the start of a test. */
    reset() {
      host.store.clear();
      host.calls.length = 0;
      host.failing.clear();
      host.openedUrls.length = 0;
      host.openUrl = openUrl;
      host.networkStats = networkStats;
      host.launchChannels = NO_LAUNCH_CHANNELS();
    },
  };
  return host;
}

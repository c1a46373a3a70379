/** An in-memory stand-in for the host's commands, for unit tests that mock `invokeCommand`. */
export interface FakeHost {
  store: Map<string, string>;
  calls: { command: string; args: Record<string, unknown> }[];
  /** Commands that reject with "store locked". */
  failing: Set<string>;
  /** Answer of the URL opener; tests replace it to hold or fail the call. */
  openUrl: (url: string) => Promise<null>;
  /** What launches named and the page has not taken yet. */
  launchChannels: { logins: string[]; rejected: string[] };
}

export const host: FakeHost = {
  store: new Map(),
  calls: [],
  failing: new Set(),
  openUrl: () => Promise.resolve(null),
  launchChannels: { logins: [], rejected: [] },
};

export function resetHost(): void {
  host.store.clear();
  host.calls.length = 0;
  host.failing.clear();
  host.openUrl = () => Promise.resolve(null);
  host.launchChannels = { logins: [], rejected: [] };
}

export async function fakeInvokeCommand(command: string, args: Record<string, unknown> = {}): Promise<unknown> {
  host.calls.push({ command, args });
  if (host.failing.has(command)) throw 'store locked';
  const key = String(args.key);
  switch (command) {
    case 'get_stored_token':
      return host.store.get(key) ?? null;
    case 'set_stored_token':
      host.store.set(key, String(args.value));
      return null;
    case 'remove_stored_token':
      host.store.delete(key);
      return null;
    case 'plugin:opener|open_url':
      return host.openUrl(String(args.url));
    case 'get_network_stats':
      return { bytes_in: 0, bytes_out: 0, process_name: 'tessellon.0' };
    case 'get_all_network_stats':
      return [];
    case 'take_launch_channels': {
      const taken = host.launchChannels;
      host.launchChannels = { logins: [], rejected: [] };
      return taken;
    }
    default:
      throw `Command ${command} not found`;
  }
}

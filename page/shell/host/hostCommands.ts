/** One record of the host's network statistics; keys as the host writes them. */
export interface NetworkStats {
  bytes_in: number;
  bytes_out: number;
  process_name: string;
}

/** Every command the host answers, with its arguments and its reply. */
export interface HostCommands {
  get_network_stats: { args: Record<string, never>; reply: NetworkStats };
  get_all_network_stats: { args: Record<string, never>; reply: NetworkStats[] };
  'plugin:opener|open_url': { args: { url: string }; reply: null };
  get_stored_token: { args: { key: string }; reply: string | null };
  set_stored_token: { args: { key: string; value: string }; reply: null };
  remove_stored_token: { args: { key: string }; reply: null };
}

export type HostCommandName = keyof HostCommands;
export type HostCommandArgs<C extends HostCommandName> = HostCommands[C]['args'];
export type HostCommandReply<C extends HostCommandName> = HostCommands[C]['reply'];

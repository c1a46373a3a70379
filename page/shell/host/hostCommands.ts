/** One record of the host's network statistics; keys as the host writes them. */
export interface NetworkStats {
  bytes_in: number;
  bytes_out: number;
  process_name: string;
}

/** The channels that launches named on their command line, waiting for the page; taking them empties the wait. */
export interface LaunchChannels {
  /** Twitch logins, lower case. */
  logins: string[];
  /** Arguments that name no channel, as given (cut short). */
  rejected: string[];
}

/** Every command the host answers, with its arguments and its reply. */
export interface HostCommands {
  get_network_stats: { args: Record<string, never>; reply: NetworkStats };
  get_all_network_stats: { args: Record<string, never>; reply: NetworkStats[] };
  'plugin:opener|open_url': { args: { url: string }; reply: null };
  get_stored_token: { args: { key: string }; reply: string | null };
  set_stored_token: { args: { key: string; value: string }; reply: null };
  remove_stored_token: { args: { key: string }; reply: null };
  take_launch_channels: { args: Record<string, never>; reply: LaunchChannels };
}

export type HostCommandName = keyof HostCommands;
export type HostCommandArgs<C extends HostCommandName> = HostCommands[C]['args'];
export type HostCommandReply<C extends HostCommandName> = HostCommands[C]['reply'];

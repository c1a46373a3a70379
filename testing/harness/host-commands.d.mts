export interface LaunchChannels {
  logins: string[];
  rejected: string[];
}

export interface HostCommands {
  store: Map<string, string>;
  calls: { command: string; args: Record<string, unknown> }[];
  /** Commands that reject with "store locked". */
  failing: Set<string>;
  openedUrls: string[];
  /** Answer of the URL opener; tests replace it to hold or fail the call. */
  openUrl: (url: string) => unknown;
  networkStats: () => unknown[];
  /** What launches named and the page has not taken yet. */
  launchChannels: LaunchChannels;
  handle(command: string, args?: Record<string, unknown>): Promise<unknown>;
  waitForCalls(count: number): Promise<void>;
  reset(): void;
}

export const STAND_IN_COMMANDS: readonly string[];

export function createHostCommands(options?: {
  tokens?: Record<string, string>;
  openUrl?: (url: string) => unknown;
  networkStats?: () => unknown[];
  launchChannels?: Partial<LaunchChannels>;
}): HostCommands;

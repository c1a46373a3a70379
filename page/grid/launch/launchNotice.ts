/** The names of one launch that did not become tiles, by reason. */
export interface LaunchLeftovers {
  unknown: readonly string[];
  offline: readonly string[];
  /** Live, but the grid was full. */
  noRoom: readonly string[];
  /** Arguments that name no channel. */
  rejected: readonly string[];
  /** Not looked up: Twitch did not answer. */
  failed: readonly string[];
}

const PARTS: [keyof LaunchLeftovers, string][] = [
  ['unknown', 'no such channel'],
  ['offline', 'offline'],
  ['noRoom', 'no room in the grid'],
  ['failed', "couldn't reach Twitch"],
  ['rejected', 'not a channel name'],
];

/** The header's line about what a launch could not add, or null when everything was added. */
export function launchNoticeText(leftovers: LaunchLeftovers): string | null {
  const parts = PARTS.filter(([key]) => leftovers[key].length > 0).map(
    ([key, reason]) => `${leftovers[key].join(', ')} (${reason})`,
  );
  return parts.length > 0 ? `Not added: ${parts.join('; ')}` : null;
}

/**
 * Which of a player's renditions its box needs: the lowest whose picture is at least as tall as the picture shown in
 * the box, in device pixels, so that nothing is decoded only to be scaled down. Twitch lists its renditions as
 * `{name: '720p30', group: '720p30', height: 720, ...}` plus `{name: 'Auto', group: 'auto'}`; `setQuality` takes a
 * group.
 */

/** The lowest picture height a player is ever given, whatever its box. */
export const LOWEST_HEIGHT = 160;
export const AUTO_GROUP = 'auto';

export interface Rendition {
  group: string;
  width: number;
  height: number;
  /** Frames a second; 0 when not known. */
  framerate: number;
}

export interface Box {
  /** CSS pixels. */
  width: number;
  height: number;
  devicePixelRatio: number;
}

const positive = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value) && value > 0;

/** Height and frame rate as a rendition's name or group writes them ("720p30", "1080p60 (source)"). */
function named(entry: Record<string, unknown>): { height: number; framerate: number } | null {
  for (const text of [entry.name, entry.group]) {
    const match = typeof text === 'string' ? /(\d{3,4})p(\d{2,3})?/.exec(text) : null;
    if (match) return { height: Number(match[1]), framerate: Number(match[2] ?? 0) };
  }
  return null;
}

/**
 * The renditions in a `getQualities` answer that carry a picture of at least `LOWEST_HEIGHT`, with the 16:9 width
 * assumed where none is given; "auto", audio-only entries and anything malformed are left out.
 */
export function readRenditions(answer: unknown): Rendition[] {
  if (!Array.isArray(answer)) return [];
  const renditions: Rendition[] = [];
  for (const item of answer) {
    if (typeof item !== 'object' || item === null) continue;
    const entry = item as Record<string, unknown>;
    const { group } = entry;
    if (typeof group !== 'string' || group.length === 0 || group.toLowerCase() === AUTO_GROUP) continue;
    const fromName = named(entry);
    const height = positive(entry.height) ? entry.height : fromName?.height;
    if (height === undefined || height < LOWEST_HEIGHT) continue;
    const width = positive(entry.width) ? entry.width : (height * 16) / 9;
    const framerate = positive(entry.framerate) ? entry.framerate : (fromName?.framerate ?? 0);
    renditions.push({ group, width, height, framerate });
  }
  return renditions;
}

/** Whether the list offers Twitch's own choice ("auto"). */
export function offersAuto(answer: unknown): boolean {
  return (
    Array.isArray(answer) &&
    answer.some((item) => typeof item === 'object' && item !== null && (item as { group?: unknown }).group === AUTO_GROUP)
  );
}

/** How tall the rendition's picture is drawn in the box (fitted whole, as the player shows it), in device pixels. */
function shownHeight(rendition: Rendition, box: Box): number {
  const scale = Math.min(box.width / rendition.width, box.height / rendition.height);
  return rendition.height * scale * box.devicePixelRatio;
}

/**
 * The group to ask for: the lowest rendition whose height is at least the height it is shown at, or the tallest when
 * none is. The active tile takes "auto" where it would need the tallest anyway, so that Twitch may still step down
 * on a slow network. Null when there is nothing to choose from or the box has no size (not laid out).
 */
export function chooseRendition(answer: unknown, box: Box, active: boolean): string | null {
  if (!positive(box.width) || !positive(box.height) || !positive(box.devicePixelRatio)) return null;
  // Of two renditions as tall, the one with fewer frames costs less to decode.
  const renditions = readRenditions(answer).sort((a, b) => a.height - b.height || a.framerate - b.framerate);
  if (renditions.length === 0) return null;
  const fitting = renditions.find((r) => r.height >= Math.round(shownHeight(r, box)));
  if (fitting && fitting !== renditions.at(-1)) return fitting.group;
  const tallest = renditions.at(-1)!;
  return active && offersAuto(answer) ? AUTO_GROUP : tallest.group;
}

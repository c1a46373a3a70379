/**
 * A count with "K" or "M" and one decimal. The threshold is tested before rounding, so 999 950 reads 1000.0K.
 * Rounding goes through whole tenths: `toFixed` on a float like 2.05 would round half down.
 */
export function formatCompactCount(count: number): string {
  if (count >= 1_000_000) return `${(Math.round(count / 100_000) / 10).toFixed(1)}M`;
  if (count >= 1_000) return `${(Math.round(count / 100) / 10).toFixed(1)}K`;
  return String(Math.round(count));
}

const HOUR_MS = 3_600_000;
const MINUTE_MS = 60_000;

/**
 * Hours and minutes since `startedAt`, as "HH:MM" with at least two hour digits; seconds are dropped. A start in
 * the future (a clock behind Twitch's) reads 00:00; an unreadable start time gives null.
 */
export function formatUptime(startedAt: string, now: number = Date.now()): string | null {
  const start = Date.parse(startedAt);
  if (Number.isNaN(start)) return null;
  const elapsed = Math.max(0, now - start);
  const hours = Math.floor(elapsed / HOUR_MS);
  const minutes = Math.floor((elapsed % HOUR_MS) / MINUTE_MS);
  return `${String(hours).padStart(2, '0')}:${String(minutes).padStart(2, '0')}`;
}

/** The local time of day of `ms` as "HH:MM", 24-hour. */
export function formatClockTime(ms: number): string {
  const time = new Date(ms);
  return `${String(time.getHours()).padStart(2, '0')}:${String(time.getMinutes()).padStart(2, '0')}`;
}

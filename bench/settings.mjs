// A bench's knobs: each reads its environment variable, else its full-run default, or under BENCH_SMOKE=1 a
// setting that only proves the bench still runs end to end (one pair, windows of a second or two).
export const SMOKE = process.env.BENCH_SMOKE === '1';

/** The number in environment variable `name`, else `full`, or `smoke` in a smoke run. */
export function benchNumber(name, full, smoke) {
  const raw = process.env[name];
  if (raw === undefined || raw === '') return SMOKE ? smoke : full;
  const value = Number(raw);
  if (!Number.isFinite(value) || value < 0) throw new Error(`${name} must be a number of at least 0, not "${raw}"`);
  return value;
}

/** The comma-separated list in environment variable `name`, else `full`, or `smoke` in a smoke run. */
export function benchList(name, full, smoke) {
  const raw = process.env[name];
  if (raw === undefined || raw === '') return SMOKE ? smoke : full;
  return raw.split(',').map((item) => item.trim()).filter(Boolean);
}

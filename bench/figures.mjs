// The paired figures a bench hands to bench/run's closing summary: one JSON line each, appended to the file that
// BENCH_FIGURES names (nothing when it is unset, as when a bench runs by itself).
import { appendFileSync } from 'node:fs';

/**
 * Records figure `kind` (a key of the summary's table of targets) for `label` (what was measured, such as a
 * compositing mode): `value` is what the target is checked against, `shown` how the summary prints it.
 */
export function recordFigure(kind, label, value, shown) {
  const file = process.env.BENCH_FIGURES;
  if (!file) return;
  appendFileSync(file, `${JSON.stringify({ kind, label, value: Number.isFinite(value) ? value : null, shown })}\n`);
}

/**
 * Shares the page's animation frames among its chat lists. Each list update costs a layout and a repaint of that
 * list; nine busy lists updated in the same frame make one long frame that holds up everything else the main
 * thread does, the players' video frames included. Lists that are due wait in turn, first come first served, and
 * at most `LISTS_PER_FRAME` of them are updated in one frame.
 */

/** Enough for nine busy lists, each updated every quarter second, at the 20 fps of a loaded page. */
export const LISTS_PER_FRAME = 2;
/** Longest wait for a frame before the lists in turn are updated anyway (frames stop in a hidden window). */
const FRAME_FALLBACK_MS = 100;

type Update = () => void;

const waiting = new Set<Update>();
let frame = 0;
let fallback: ReturnType<typeof setTimeout> | null = null;

function disarm(): void {
  cancelAnimationFrame(frame);
  frame = 0;
  if (fallback !== null) clearTimeout(fallback);
  fallback = null;
}

function arm(): void {
  if (fallback !== null) return;
  frame = requestAnimationFrame(runTurn);
  fallback = setTimeout(runTurn, FRAME_FALLBACK_MS);
}

function runTurn(): void {
  disarm();
  const turn = [...waiting].slice(0, LISTS_PER_FRAME);
  for (const update of turn) waiting.delete(update);
  if (waiting.size > 0) arm();
  for (const update of turn) update();
}

/** Runs `update` in a coming frame, after the lists that asked before it. Asking again keeps its place. */
export function requestListUpdate(update: Update): void {
  waiting.add(update);
  arm();
}

export function cancelListUpdate(update: Update): void {
  waiting.delete(update);
  if (waiting.size === 0) disarm();
}

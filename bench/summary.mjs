// The closing summary of bench/run: every paired figure the benches recorded (bench/figures.mjs), its target and
// whether it holds, and the figures a failed bench could not give. Usage: node bench/summary.mjs FIGURES_FILE
import { readFileSync } from 'node:fs';

const atMost = (limit, text) => ({ text, holds: (v) => v <= limit });
const below = (limit, text) => ({ text, holds: (v) => v < limit });
const atLeast = (limit, text) => ({ text, holds: (v) => v >= limit });

// The floors the paired figures are measured against, named in the table.
const BARE_PAGE = 'bare web view, text page';
const BARE_SOURCE = 'nine bare players, source';
const BARE_RENDITIONS = "nine bare players, host's renditions";
const OWN_SOURCE = 'host, all source';
const IDLE = 'same target idle, same run';
const NO_SERVICES = 'same target without the emote services';

/**
 * Each kind of figure, the bench that gives it, its target and the floor it is paired with (none for a figure that
 * stands alone), in the order the summary prints them. Where the engine sets the frame pace itself (headless
 * Chromium draws at its own cadence), the frame time is judged against the same run's idle, not in milliseconds.
 */
const TARGETS = {
  'startup-ratio': { bench: 'startup', what: 'start-up to first paint, host/floor', floor: BARE_PAGE, ...atMost(1.1, '<= 1.10x') },
  'bridge-round-trip': { bench: 'bridge', what: 'bridge round trip, median', ...below(1, '< 1 ms') },
  'nine-cpu': { bench: 'nine players', what: 'nine players CPU, host/floor (all source)', floor: BARE_SOURCE, ...atMost(1.15, '<= 1.15x') },
  'nine-frames': { bench: 'nine players', what: 'nine players frames shown, host/floor (all source)', floor: BARE_SOURCE, ...atLeast(1, '>= 1.00x') },
  'nine-memory': { bench: 'nine players', what: 'nine players memory (PSS), host/floor (all source)', floor: BARE_SOURCE, ...atMost(1.15, '<= 1.15x') },
  'nine-rendition-cpu': { bench: 'nine players', what: 'nine players CPU, renditions by size/all source', floor: OWN_SOURCE, ...atMost(0.5, '<= 0.50x') },
  'nine-rendition-frames': { bench: 'nine players', what: 'nine players frames shown, renditions by size', ...atLeast(0.99, '>= 99 %') },
  'badge-poll': { bench: 'badge', what: 'badge poll (nettop runs), % of one core', ...below(1, '< 1 %') },
  'soak-growth': { bench: 'soak', what: 'soak RSS growth, host/floor', floor: BARE_RENDITIONS, ...atMost(1, '<= 1.00x') },
  'nettop-run': { bench: 'nettop', what: 'nettop run, all processes, median wall', ...below(15, '< 15 ms') },
  'emote-match': { bench: 'emote matcher', what: 'emote matcher, one 500-character message', ...below(1, '< 1 ms') },
  'emote-set-memory': { bench: 'emote matcher', what: 'emote matcher, checked set and index in heap', ...below(20, '< 20 MB') },
  'chat-lost': { bench: 'chat flood', what: 'chat flood messages lost', ...atMost(0, '0') },
  'chat-late': { bench: 'chat flood', what: 'chat flood messages late over 1 s', ...atMost(0, '0') },
  'chat-frame-p95': { bench: 'chat flood', what: 'chat flood frame time p95', floor: IDLE, ...below(33, 'p95 < 33 ms') },
  'chat-frame-p95-paced': { bench: 'chat flood', what: 'chat flood frame time p95, flood/idle', floor: IDLE, ...atMost(1.1, '<= 1.10x') },
  'chat-emotes-frame-p95': { bench: 'chat flood', what: 'chat flood frame time p95, emote services/without', floor: NO_SERVICES, ...atMost(1.1, '<= 1.10x') },
  'chat-emotes-late-p95': { bench: 'chat flood', what: 'chat flood lateness p95, emote services/without', floor: NO_SERVICES, ...atMost(1.1, '<= 1.10x') },
  'chat-long-frames': { bench: 'chat flood', what: 'chat flood frames over 100 ms', floor: IDLE, ...atMost(0, '0') },
  'chat-timed-frame-p95-ratio': { bench: 'chat flood', what: 'chat flood frame time p95, chat timed (5 s)/untimed', ...atMost(1.1, '<= 1.10x') },
};

const lines = readFileSync(process.argv[2], 'utf8').split('\n').filter(Boolean).map((line) => JSON.parse(line));
const figures = lines.filter((l) => l.kind);
const failed = new Set(lines.filter((l) => l.failed).map((l) => l.failed));
const unknown = figures.filter((f) => !TARGETS[f.kind]);
if (unknown.length) throw new Error(`figures of no known kind: ${unknown.map((f) => f.kind).join(', ')}`);

const rows = [];
for (const [kind, target] of Object.entries(TARGETS)) {
  const mine = figures.filter((f) => f.kind === kind);
  for (const f of mine) {
    const verdict = f.value === null ? 'no figure' : target.holds(f.value) ? 'holds' : 'MISSED';
    rows.push([`${target.what}${f.label ? ` [${f.label}]` : ''}`, f.shown, target.floor ?? '-', target.text, verdict]);
  }
  if (!mine.length) rows.push([target.what, '-', target.floor ?? '-', target.text, failed.has(target.bench) ? 'bench failed' : 'not measured']);
}

const header = ['figure', 'measured', 'floor', 'target', 'verdict'];
const widths = header.map((h, i) => Math.max(h.length, ...rows.map((r) => r[i].length)));
const format = (cells) => cells.map((c, i) => c.padEnd(widths[i])).join('  ').trimEnd();
console.log('== summary');
console.log(format(header));
console.log(format(widths.map((w) => '-'.repeat(w))));
for (const row of rows) console.log(format(row));
if (failed.size) console.log(`benches that failed: ${[...failed].join(', ')}`);

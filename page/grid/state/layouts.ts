export type LayoutKey = '1' | '1x2' | '2x2' | '2x3' | '3x3';

export interface LayoutPreset {
  layout: LayoutKey;
  columns: number;
  rows: number;
  maxStreams: number;
  label: string;
}

/** The five grid layouts; the first number of a key counts columns, the second rows. */
export const LAYOUT_PRESETS: Readonly<Record<LayoutKey, LayoutPreset>> = {
  '1': { layout: '1', columns: 1, rows: 1, maxStreams: 1, label: 'Single' },
  '1x2': { layout: '1x2', columns: 1, rows: 2, maxStreams: 2, label: '1x2' },
  '2x2': { layout: '2x2', columns: 2, rows: 2, maxStreams: 4, label: '2x2' },
  '2x3': { layout: '2x3', columns: 2, rows: 3, maxStreams: 6, label: '2x3' },
  '3x3': { layout: '3x3', columns: 3, rows: 3, maxStreams: 9, label: '3x3' },
};

/** Smallest to largest: growing and shrinking walk this list. */
export const LAYOUT_ORDER: readonly LayoutKey[] = ['1', '1x2', '2x2', '2x3', '3x3'];

export const MAX_STREAMS = 9;

/** The layout after `key`, or undefined for the largest (or an unknown key). */
export function nextLayout(key: LayoutKey): LayoutKey | undefined {
  const index = LAYOUT_ORDER.indexOf(key);
  return index < 0 ? undefined : LAYOUT_ORDER[index + 1];
}

/** The smallest layout with room for `count` streams; the largest when none has. */
export function fittingLayout(count: number): LayoutKey {
  return LAYOUT_ORDER.find((key) => LAYOUT_PRESETS[key].maxStreams >= count) ?? '3x3';
}

/** How a tile's chat is timed: to its player's reported delay, not at all, or by the viewer's own value. */
export type ChatTimingMode = 'auto' | 'off' | 'manual';

export interface ChatTimingChoice {
  mode: ChatTimingMode;
  /** Seconds, within `MANUAL_RANGE_S`; also the delay in auto mode while the player reports none. */
  manualS: number;
}

export const MANUAL_RANGE_S = { min: 0, max: 15, step: 0.5 } as const;

export const DEFAULT_TIMING: ChatTimingChoice = { mode: 'auto', manualS: 0 };

export interface TimingInputs {
  /** The page-wide setting "Time chat to the video". */
  enabled: boolean;
  choice: ChatTimingChoice;
  /** The player's last usable broadcaster latency, in seconds, or null while it has reported none. */
  latencyS: number | null;
  /** Whether the picture moves: a paused, blocked or ended player holds nothing back. */
  playing: boolean;
}

export function clampManual(seconds: number): number {
  if (!Number.isFinite(seconds)) return MANUAL_RANGE_S.min;
  return Math.min(MANUAL_RANGE_S.max, Math.max(MANUAL_RANGE_S.min, seconds));
}

/** How long, in ms, the tile's chat is held back. */
export function chatHoldMs({ enabled, choice, latencyS, playing }: TimingInputs): number {
  if (!enabled || !playing || choice.mode === 'off') return 0;
  const seconds = choice.mode === 'auto' && latencyS !== null ? latencyS : clampManual(choice.manualS);
  return Math.round(seconds * 1000);
}

/** The chip's text: "chat −3.4 s". */
export function formatHold(ms: number): string {
  return `chat \u2212${(ms / 1000).toFixed(1)} s`;
}

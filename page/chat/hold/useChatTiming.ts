import { useCallback, useState } from 'react';
import { chatTimingSwitch } from '../../shell/settings/storedSwitch';
import { MAX_HOLD_MS } from './ChatHoldQueue';
import { chatHoldMs, DEFAULT_TIMING, type ChatTimingChoice } from './chatTiming';

export interface ChatTiming {
  /** The hold of the tile's chat now, in ms (at most `MAX_HOLD_MS`). */
  holdMs: number;
  choice: ChatTimingChoice;
  setChoice: (choice: ChatTimingChoice) => void;
  /** What the tile's player tells: its latency (null keeps the last usable one) and whether it plays. */
  onLatency: (seconds: number | null) => void;
  onPlayingChange: (playing: boolean) => void;
}

/** One tile's chat timing: its choice, its player's last usable latency and whether the picture moves. */
export function useChatTiming(pictureShown: boolean): ChatTiming {
  const [enabled] = chatTimingSwitch.use();
  const [choice, setChoice] = useState<ChatTimingChoice>(DEFAULT_TIMING);
  const [latencyS, setLatencyS] = useState<number | null>(null);
  const [playing, setPlaying] = useState(false);
  const onLatency = useCallback((seconds: number | null) => {
    if (seconds !== null) setLatencyS(seconds);
  }, []);
  const holdMs = Math.min(MAX_HOLD_MS, chatHoldMs({ enabled, choice, latencyS, playing: playing && pictureShown }));
  return { holdMs, choice, setChoice, onLatency, onPlayingChange: setPlaying };
}

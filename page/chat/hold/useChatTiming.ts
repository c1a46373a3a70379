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

interface PlayerReading {
  channel: string;
  latencyS: number | null;
  playing: boolean;
}

/**
 * One tile's chat timing: its choice, its player's last usable latency and whether the picture moves. What the
 * player told belongs to its channel: a tile that shows another channel waits for that one's player.
 */
export function useChatTiming(channel: string, pictureShown: boolean): ChatTiming {
  const [enabled] = chatTimingSwitch.use();
  const [choice, setChoice] = useState<ChatTimingChoice>(DEFAULT_TIMING);
  const [reading, setReading] = useState<PlayerReading>({ channel, latencyS: null, playing: false });
  const current = reading.channel === channel ? reading : { channel, latencyS: null, playing: false };
  const onLatency = useCallback(
    (seconds: number | null) => {
      if (seconds === null) return;
      setReading((r) => ({ ...(r.channel === channel ? r : { playing: false }), channel, latencyS: seconds }));
    },
    [channel],
  );
  const onPlayingChange = useCallback(
    (playing: boolean) => setReading((r) => ({ ...(r.channel === channel ? r : { latencyS: null }), channel, playing })),
    [channel],
  );
  const playing = current.playing && pictureShown;
  const holdMs = Math.min(MAX_HOLD_MS, chatHoldMs({ enabled, choice, latencyS: current.latencyS, playing }));
  return { holdMs, choice, setChoice, onLatency, onPlayingChange };
}

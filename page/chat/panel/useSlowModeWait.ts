import { useCallback, useEffect, useState } from 'react';

/**
 * The seconds left before slow mode lets the viewer send again, counted down from each sent message; 0 when there
 * is no wait (slow mode off, or nothing sent within it).
 */
export function useSlowModeWait(slowSeconds: number | null): { secondsLeft: number; sent: () => void } {
  const [until, setUntil] = useState(0);
  const [now, setNow] = useState(() => Date.now());
  const waitMs = slowSeconds === null ? 0 : slowSeconds * 1000;
  const left = waitMs === 0 ? 0 : Math.max(0, until - now);

  useEffect(() => {
    if (left <= 0) return;
    // Ticks at each whole second of the wait, so the count reads 30, 29, ... 1 and then ends.
    const timer = setTimeout(() => setNow(Date.now()), left % 1000 || 1000);
    return () => clearTimeout(timer);
  }, [left]);

  const sent = useCallback(() => {
    if (waitMs === 0) return;
    const at = Date.now();
    setNow(at);
    setUntil(at + waitMs);
  }, [waitMs]);

  return { secondsLeft: Math.ceil(left / 1000), sent };
}

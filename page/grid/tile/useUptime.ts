import { useEffect, useState } from 'react';
import { formatUptime } from './formats';

export const UPTIME_TICK_MS = 60_000;

/** The running time since `startedAt`, recomputed at once on every new start time and then once a minute. */
export function useUptime(startedAt: string | null): string | null {
  const [uptime, setUptime] = useState<string | null>(null);
  useEffect(() => {
    if (startedAt === null) return;
    const tick = () => setUptime(formatUptime(startedAt));
    tick();
    const timer = setInterval(tick, UPTIME_TICK_MS);
    return () => clearInterval(timer);
  }, [startedAt]);
  return uptime;
}

import { useEffect, useRef, useState } from 'react';
import { pollEvery } from '../async/latestRun';
import { invokeCommand } from '../host/invokeCommand';
import type { NetworkStats } from '../host/hostCommands';

/** Rates in bytes per second between the last two good samples, and the totals of the last one. */
export interface NetworkRateState {
  downloadRate: number;
  uploadRate: number;
  totalDownload: number;
  totalUpload: number;
}

interface Sample {
  bytesIn: number;
  bytesOut: number;
  /** Milliseconds since the epoch, taken when the reply arrived. */
  timestamp: number;
}

const ZERO: NetworkRateState = { downloadRate: 0, uploadRate: 0, totalDownload: 0, totalUpload: 0 };

function sum(records: NetworkStats[], field: 'bytes_in' | 'bytes_out'): number {
  return records.reduce((total, record) => {
    const value = record[field];
    if (typeof value !== 'number' || !Number.isFinite(value) || value < 0) throw new TypeError(`Bad ${field}: ${value}`);
    return total + value;
  }, 0);
}

/**
 * Polls the host's statistics of the program's processes every `intervalMs` and derives the rates. The first
 * good reply only sets the baseline; a failed poll changes nothing, so the next rate spans the gap; a total that
 * falls (a process ended) gives a rate of 0, never a negative one.
 */
export function useNetworkStats(intervalMs = 2000): NetworkRateState {
  const [state, setState] = useState<NetworkRateState>(ZERO);
  const previous = useRef<Sample | null>(null);

  useEffect(
    () =>
      pollEvery(intervalMs, async (signal) => {
        try {
          const records = await invokeCommand('get_all_network_stats');
          if (signal.aborted) return;
          if (!Array.isArray(records)) throw new TypeError('The statistics reply is not a list');
          const sample: Sample = { bytesIn: sum(records, 'bytes_in'), bytesOut: sum(records, 'bytes_out'), timestamp: Date.now() };
          const before = previous.current;
          // Overlapping polls can land in the same millisecond: the later adds nothing to measure a rate over.
          if (before && sample.timestamp <= before.timestamp) return;
          if (before) {
            const seconds = (sample.timestamp - before.timestamp) / 1000;
            setState({
              downloadRate: Math.max(0, (sample.bytesIn - before.bytesIn) / seconds),
              uploadRate: Math.max(0, (sample.bytesOut - before.bytesOut) / seconds),
              totalDownload: sample.bytesIn,
              totalUpload: sample.bytesOut,
            });
          }
          previous.current = sample;
        } catch (error) {
          console.error('Failed to get network stats:', error);
        }
      }),
    [intervalMs],
  );

  return state;
}

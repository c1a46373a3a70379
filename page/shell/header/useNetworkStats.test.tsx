import { act, cleanup, render, renderHook, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { captureConsole } from '../../test/consoleLog';
import type { NetworkStats } from '../host/hostCommands';
import { NetworkIndicator } from './NetworkIndicator';
import { useNetworkStats } from './useNetworkStats';

/** What the host answers to each poll in turn: records, or a refusal text. */
const replies: (NetworkStats[] | string)[] = [];
const invoke = vi.fn();

vi.mock('../host/invokeCommand', () => ({
  invokeCommand: (...args: unknown[]) => {
    invoke(...args);
    const reply = replies.shift() ?? [];
    return typeof reply === 'string' ? Promise.reject(reply) : Promise.resolve(reply);
  },
}));

const record = (bytes_in: number, bytes_out = 0, process_name = 'tessellon'): NetworkStats => ({ bytes_in, bytes_out, process_name });
const tick = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));

beforeEach(() => {
  vi.useFakeTimers();
  replies.length = 0;
  invoke.mockClear();
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('useNetworkStats', () => {
  it('sets a baseline, skips failed polls, counts an empty list as zero and never goes negative', async () => {
    const console = captureConsole();
    replies.push(
      [record(1000, 100), record(500, 0, 'WebKitNetworkProcess.7')], // t=0: the baseline
      'Failed to run nettop: No such file or directory (os error 2)', // t=2s: skipped
      [record(9500, 2100), record(500)], // t=4s: the rate spans 4 s
      [], // t=6s: every process went quiet or away
      [record(2048)], // t=8s
      [record(1024)], // t=10s: a counted process ended
    );
    const { result } = renderHook(() => useNetworkStats());
    await tick(0);
    expect(result.current).toEqual({ downloadRate: 0, uploadRate: 0, totalDownload: 0, totalUpload: 0 });
    expect(invoke).toHaveBeenCalledWith('get_all_network_stats');

    await tick(2000);
    expect(result.current.totalDownload).toBe(0);
    expect(console.lines).toEqual([
      { level: 'error', args: ['Failed to get network stats:', 'Failed to run nettop: No such file or directory (os error 2)'] },
    ]);

    await tick(2000);
    expect(result.current).toEqual({ downloadRate: 2125, uploadRate: 500, totalDownload: 10_000, totalUpload: 2100 });
    await tick(2000);
    expect(result.current).toEqual({ downloadRate: 0, uploadRate: 0, totalDownload: 0, totalUpload: 0 });
    await tick(2000);
    expect(result.current).toEqual({ downloadRate: 1024, uploadRate: 0, totalDownload: 2048, totalUpload: 0 });
    await tick(2000);
    expect(result.current).toEqual({ downloadRate: 0, uploadRate: 0, totalDownload: 1024, totalUpload: 0 });
    expect(invoke).toHaveBeenCalledTimes(6);
  });

  it('treats a malformed reply as a failed poll', async () => {
    const console = captureConsole();
    replies.push([record(100)], [{ bytes_in: 'x', bytes_out: 0, process_name: 'p' } as unknown as NetworkStats], [record(4100)]);
    const { result } = renderHook(() => useNetworkStats());
    await tick(2000);
    expect(result.current.totalDownload).toBe(0);
    expect(console.heads()).toEqual(['error: Failed to get network stats:']);
    await tick(2000);
    expect(result.current.downloadRate).toBe(1000);
  });

  it('stops polling when it goes away, and keeps its sample across an interval change', async () => {
    replies.push([record(0)], [record(6000)]);
    const { result, rerender, unmount } = renderHook(({ interval }) => useNetworkStats(interval), {
      initialProps: { interval: 2000 },
    });
    await tick(0);
    await tick(1000);
    rerender({ interval: 3000 }); // polls at once against the sample of t=0
    await tick(0);
    expect(result.current.downloadRate).toBe(6000);
    expect(invoke).toHaveBeenCalledTimes(2);
    await tick(3000);
    expect(invoke).toHaveBeenCalledTimes(3);

    unmount();
    await tick(30_000);
    expect(invoke).toHaveBeenCalledTimes(3);
  });
});

describe('NetworkIndicator', () => {
  it('shows the rate and the total in its tooltip', async () => {
    replies.push([record(0)], [record(3 * 1024 * 1024)]);
    render(<NetworkIndicator />);
    await tick(0);
    expect(screen.getByText('0 B/s')).toBeTruthy();
    expect(screen.getByTitle('Total: 0 B')).toBeTruthy();

    await tick(2000);
    expect(screen.getByText('1.5 MB/s')).toBeTruthy();
    expect(screen.getByTitle('Total: 3.0 MB')).toBeTruthy();
  });
});

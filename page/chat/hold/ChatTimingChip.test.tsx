import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ChatTimingChip } from './ChatTimingChip';
import type { ChatTiming } from './useChatTiming';

function timing(change: Partial<ChatTiming> = {}): ChatTiming {
  return {
    holdMs: 3400,
    choice: { mode: 'auto', manualS: 2 },
    setChoice: vi.fn(),
    onLatency: vi.fn(),
    onPlayingChange: vi.fn(),
    ...change,
  };
}

afterEach(cleanup);

describe('ChatTimingChip', () => {
  it('shows the hold and opens the choice of auto, off or manual', () => {
    const t = timing();
    render(<ChatTimingChip timing={t} />);
    const chip = screen.getByRole('button', { name: 'chat \u22123.4 s' });
    expect(screen.queryByRole('group', { name: 'Chat timing' })).toBeNull();
    fireEvent.click(chip);
    expect((screen.getByRole('radio', { name: 'Auto' }) as HTMLInputElement).checked).toBe(true);
    fireEvent.click(screen.getByRole('radio', { name: 'Manual' }));
    expect(t.setChoice).toHaveBeenLastCalledWith({ mode: 'manual', manualS: 2 });
    fireEvent.click(screen.getByRole('radio', { name: 'Off' }));
    expect(t.setChoice).toHaveBeenLastCalledWith({ mode: 'off', manualS: 2 });
  });

  it.each([
    ['7.5', 7.5],
    ['40', 15],
    ['-2', 0],
  ])('keeps a manual value of %s s as %s s', (typed, kept) => {
    const t = timing({ choice: { mode: 'manual', manualS: 2 } });
    render(<ChatTimingChip timing={t} />);
    fireEvent.click(screen.getByRole('button'));
    fireEvent.change(screen.getByRole('spinbutton', { name: 'Seconds' }), { target: { value: typed } });
    expect(t.setChoice).toHaveBeenLastCalledWith({ mode: 'manual', manualS: kept });
  });
});

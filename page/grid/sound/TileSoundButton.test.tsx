import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { TileSoundButton, WHEEL_STEP } from './TileSoundButton';

afterEach(cleanup);

function renderButton(audible: boolean) {
  const props = { audible, active: false, volume: 0.5, onToggle: vi.fn(), onVolume: vi.fn(), onVolumeStep: vi.fn() };
  const header = vi.fn();
  render(
    <div onClick={header}>
      <TileSoundButton {...props} />
    </div>,
  );
  return { ...props, header, button: screen.getByRole('button') };
}

describe('TileSoundButton', () => {
  it('toggles the tile in the sound without activating it', () => {
    const b = renderButton(false);
    expect(b.button.getAttribute('aria-pressed')).toBe('false');
    fireEvent.click(b.button);
    expect(b.onToggle).toHaveBeenCalledTimes(1);
    expect(b.header).not.toHaveBeenCalled();
  });

  it('offers a volume slider and wheel steps only while the tile is heard', () => {
    const quiet = renderButton(false);
    expect(screen.queryByRole('slider', { name: 'Volume' })).toBeNull();
    fireEvent.wheel(quiet.button, { deltaY: -100 });
    expect(quiet.onVolumeStep).not.toHaveBeenCalled();
    cleanup();

    const heard = renderButton(true);
    fireEvent.wheel(heard.button, { deltaY: -100 });
    fireEvent.wheel(heard.button, { deltaY: 100 });
    expect(heard.onVolumeStep.mock.calls).toEqual([[WHEEL_STEP], [-WHEEL_STEP]]);
    fireEvent.change(screen.getByRole('slider', { name: 'Volume' }), { target: { value: '0.8' } });
    expect(heard.onVolume).toHaveBeenLastCalledWith(0.8);
  });
});

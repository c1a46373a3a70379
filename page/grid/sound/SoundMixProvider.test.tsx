import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { StreamStrip } from '../../shell/header/StreamStrip';
import { StreamContext, type StreamContextValue } from '../state/StreamProvider';
import { SoundMixProvider, VOLUMES_KEY } from './SoundMixProvider';
import { useSoundMix } from './useSoundMix';

const ENTRIES = ['a', 'b', 'c'];

function grid(activeStreamId: string): StreamContextValue {
  return {
    layout: '2x2',
    streams: ENTRIES.map((id) => ({
      id,
      isActive: id === activeStreamId,
      channel: { id: `ch-${id}`, broadcaster_login: id, display_name: id.toUpperCase(), thumbnail_url: '', is_live: true, game_name: '', title: '' },
    })),
    activeStreamId,
    setLayout: vi.fn(),
    addStream: vi.fn(),
    addStreams: vi.fn(),
    removeStream: vi.fn(),
    setActiveStream: vi.fn(),
    swapStreams: vi.fn(),
    replaceChannel: vi.fn(),
    getStreamOrder: () => 0,
    isAtMaxCapacity: false,
  };
}

/** The strip as the header shows it, and what each tile would play at: "id:volume" of the heard ones. */
function Mixed() {
  const sound = useSoundMix('a');
  const streams = ENTRIES.map((id) => ({ id, name: id.toUpperCase(), picture: '' }));
  return (
    <>
      <StreamStrip streams={streams} activeId="a" isAudible={sound.isAudible} onSelect={() => {}} onToggleAudible={sound.toggleAudible} />
      <output>{ENTRIES.filter(sound.isAudible).map((id) => `${id}:${sound.volumeOf(`ch-${id}`)}`).join(' ')}</output>
      <button type="button" onClick={() => sound.setVolume('ch-b', 0.3)}>
        quieter b
      </button>
      <input aria-label="typing" />
    </>
  );
}

function renderMix() {
  return render(
    <StreamContext value={grid('a')}>
      <SoundMixProvider>
        <Mixed />
      </SoundMixProvider>
    </StreamContext>,
  );
}

const heard = () => screen.getByRole('status').textContent;
const strip = (name: string) => screen.getByRole('button', { name });

afterEach(() => {
  cleanup();
  window.localStorage.clear();
});

describe('SoundMixProvider', () => {
  it('Shift+click in the strip adds a stream to the sound and takes it out; a plain click does not', () => {
    renderMix();
    fireEvent.click(strip('B'));
    expect(heard()).toBe('a:1');
    fireEvent.click(strip('B'), { shiftKey: true });
    expect(heard()).toBe('a:1 b:1');
    expect(strip('B').dataset.audible).toBe('true');
    expect(strip('C').dataset.audible).toBe('false');
    fireEvent.click(strip('B'), { shiftKey: true });
    expect(heard()).toBe('a:1');
  });

  it('M mutes and unmutes everything, but not while typing', () => {
    renderMix();
    fireEvent.click(strip('C'), { shiftKey: true });
    fireEvent.keyDown(screen.getByLabelText('typing'), { key: 'm' });
    expect(heard()).toBe('a:1 c:1');
    act(() => void fireEvent.keyDown(document.body, { key: 'M' }));
    expect(heard()).toBe('');
    fireEvent.keyDown(document.body, { key: 'm' });
    expect(heard()).toBe('a:1 c:1');
  });

  it('remembers volumes per channel across a new start', () => {
    renderMix();
    fireEvent.click(strip('B'), { shiftKey: true });
    fireEvent.click(screen.getByRole('button', { name: 'quieter b' }));
    expect(heard()).toBe('a:1 b:0.3');
    expect(JSON.parse(window.localStorage.getItem(VOLUMES_KEY)!)).toEqual({ 'ch-b': 0.3 });
    cleanup();
    renderMix();
    fireEvent.click(strip('B'), { shiftKey: true });
    expect(heard()).toBe('a:1 b:0.3');
  });
});

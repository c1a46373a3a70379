import { act, cleanup, fireEvent, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { channel, renderSignedIn } from '../../test/signedIn';
import { ChannelSearchBox } from '../search/ChannelSearchBox';
import { StreamGrid } from './StreamGrid';

// The tile itself is not under test here: a stand-in shows which entry stands where.
vi.mock('../tile/StreamTile', () => ({
  StreamTile: ({
    entry,
    onToggleFill,
  }: {
    entry: { id: string; channel: { display_name: string } };
    onToggleFill: (id: string) => void;
  }) => (
    <div data-testid="tile">
      {entry.channel.display_name}
      <button type="button" aria-label={`Fill ${entry.channel.display_name}`} onClick={() => onToggleFill(entry.id)} />
    </div>
  ),
}));

beforeEach(() => {
  vi.spyOn(HTMLMediaElement.prototype, 'play').mockResolvedValue(undefined);
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const field = () => screen.getByRole<HTMLInputElement>('textbox', { name: 'Search channels' });

describe('free cells', () => {
  it('"Add a channel" puts the cursor in the search field', () => {
    const view = renderSignedIn(
      <>
        <ChannelSearchBox />
        <StreamGrid />
      </>,
    );
    act(() => view.streams().addStream(channel('alice')));
    act(() => view.streams().addStream(channel('bob')));
    act(() => view.streams().addStream(channel('carol')));
    const cells = screen.getAllByRole('button', { name: 'Add a channel' });
    expect(cells).toHaveLength(1);
    expect(document.activeElement).not.toBe(field());
    fireEvent.click(cells[0]);
    expect(document.activeElement).toBe(field());
  });
});

describe('grid keys', () => {
  function gridOf(...logins: string[]) {
    const view = renderSignedIn(
      <>
        <input aria-label="Some field" />
        <textarea aria-label="Some area" />
        <div aria-label="Some editor" contentEditable suppressContentEditableWarning />
        <StreamGrid />
      </>,
    );
    for (const login of logins) act(() => view.streams().addStream(channel(login)));
    const active = () => view.streams().streams.find((s) => s.id === view.streams().activeStreamId)?.channel.broadcaster_login;
    const filling = () => document.querySelector('.sortable-tile--filling')?.textContent ?? null;
    return { ...view, active, filling };
  }
  const press = (key: string, init: KeyboardEventInit = {}, target: Element = document.body) => {
    const event = new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...init });
    act(() => {
      target.dispatchEvent(event);
    });
    return event;
  };

  it('1 to 9 make the tile at that screen position active; a number past the tiles does nothing', () => {
    const grid = gridOf('amber', 'birch', 'cedar');
    const [amber, , cedar] = grid.streams().streams;
    act(() => grid.streams().swapStreams(amber.id, cedar.id));
    expect(grid.active()).toBe('amber');
    expect(press('1').defaultPrevented).toBe(true);
    expect(grid.active()).toBe('cedar');
    press('3');
    expect(grid.active()).toBe('amber');
    press('2');
    expect(grid.active()).toBe('birch');
    press('4');
    press('9');
    expect(grid.active()).toBe('birch');
  });

  it.each([
    ['a text field', () => screen.getByLabelText('Some field'), {}],
    ['a text area', () => screen.getByLabelText('Some area'), {}],
    ['an editable element', () => screen.getByLabelText('Some editor'), {}],
    ['Ctrl held', () => document.body, { ctrlKey: true }],
    ['Alt held', () => document.body, { altKey: true }],
  ])('no key acts from %s', (_case, target, init) => {
    const grid = gridOf('amber', 'birch');
    for (const key of ['2', 'f']) expect(press(key, init, target()).defaultPrevented).toBe(false);
    expect(grid.active()).toBe('amber');
    expect(grid.filling()).toBeNull();
  });

  it('F lets the active tile fill the grid area, the others covered and out of reach; F or Escape gives it back', () => {
    const grid = gridOf('amber', 'birch', 'cedar');
    // Escape with nothing filling is left to others.
    expect(press('Escape').defaultPrevented).toBe(false);
    press('f');
    expect(grid.filling()).toBe('AMBER');
    const covered = [...document.querySelectorAll('.sortable-tile, .empty-slot')].filter((el) => el.hasAttribute('inert'));
    expect(covered.map((el) => el.textContent)).toEqual(['BIRCH', 'CEDAR', '+Add a channel']);
    // A held key repeats: no flicker.
    press('F', { repeat: true });
    expect(grid.filling()).toBe('AMBER');
    // The tile that fills follows the active one.
    press('2');
    expect(grid.filling()).toBe('BIRCH');
    press('F');
    expect(grid.filling()).toBeNull();
    expect(document.querySelectorAll('[inert]')).toHaveLength(0);
    press('f');
    expect(press('Escape').defaultPrevented).toBe(true);
    expect(grid.filling()).toBeNull();
  });

  it("a tile's fill button makes that tile active and fill the area; the filling tile's button gives it back", () => {
    const grid = gridOf('amber', 'birch', 'cedar');
    const fillButton = (name: string) => screen.getByRole('button', { name: `Fill ${name}` });
    fireEvent.click(fillButton('BIRCH'));
    expect(grid.active()).toBe('birch');
    expect(grid.filling()).toBe('BIRCH');
    fireEvent.click(fillButton('BIRCH'));
    expect(grid.filling()).toBeNull();
    expect(grid.active()).toBe('birch');
    // From the filled view, another tile's button (reached as the keys reach it) moves the fill to that tile.
    press('f');
    fireEvent.click(fillButton('CEDAR'));
    expect(grid.active()).toBe('cedar');
    expect(grid.filling()).toBe('CEDAR');
  });

  it('an Escape that something else handled first does not end the fill, and an emptied grid ends it', () => {
    const grid = gridOf('amber');
    press('f');
    press('Escape', {}, document.body);
    press('f');
    const handled = (event: KeyboardEvent) => event.preventDefault();
    document.addEventListener('keydown', handled, { capture: true });
    press('Escape');
    document.removeEventListener('keydown', handled, { capture: true });
    expect(grid.filling()).toBe('AMBER');
    act(() => grid.streams().removeStream(grid.streams().streams[0].id));
    act(() => grid.streams().addStream(channel('birch')));
    expect(grid.filling()).toBeNull();
  });
});

import { act, cleanup, fireEvent, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { channel, renderSignedIn } from '../../test/signedIn';
import { ChannelSearchBox } from '../search/ChannelSearchBox';
import { StreamGrid } from './StreamGrid';

// The tile itself is not under test here: a stand-in shows which entry stands where.
vi.mock('../tile/StreamTile', () => ({
  StreamTile: ({ entry }: { entry: { channel: { display_name: string } } }) => (
    <div data-testid="tile">{entry.channel.display_name}</div>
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

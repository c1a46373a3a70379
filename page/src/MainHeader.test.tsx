import { act, cleanup, fireEvent, screen, within } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { channel, renderSignedIn } from '../test/signedIn';
import { MainHeader } from './MainScreen';

/** The bar with the panel flag held the way the main view holds it. */
function Bar() {
  const [showFollowed, setShowFollowed] = useState(false);
  return <MainHeader showFollowed={showFollowed} onToggleFollowed={() => setShowFollowed((open) => !open)} />;
}

const strip = () => screen.queryByRole('navigation', { name: 'Streams' });
const stripButtons = () => within(strip()!).getAllByRole('button');

beforeEach(() => {
  vi.spyOn(HTMLMediaElement.prototype, 'play').mockResolvedValue(undefined);
});

afterEach(cleanup);

describe('header bar', () => {
  it('with an empty grid holds the toggle, title, search box and account, and no strip', () => {
    const view = renderSignedIn(<Bar />);
    const [left, right] = view.container.querySelector('header')!.children;
    expect(view.container.querySelector('header')!.children).toHaveLength(2);
    expect(within(left as HTMLElement).getByRole('button', { name: 'Live Followed Channels' })).toBeTruthy();
    expect(within(left as HTMLElement).getByRole('heading', { name: 'Tessellon' })).toBeTruthy();
    expect(within(left as HTMLElement).getByRole('textbox', { name: 'Search channels' })).toBeTruthy();
    expect(within(right as HTMLElement).getByRole('img', { name: 'Viewer' }).getAttribute('src')).toBe('http://img/viewer.png');
    expect(within(right as HTMLElement).getByText('Viewer')).toBeTruthy();
    expect(strip()).toBeNull();

    fireEvent.click(screen.getByRole('button', { name: 'Logout' }));
    expect(view.session.logout).toHaveBeenCalledOnce();
  });

  it('shows neither picture nor name without a user, but keeps Logout', () => {
    renderSignedIn(<Bar />, { user: null });
    expect(screen.queryByRole('img')).toBeNull();
    expect(screen.getByRole('button', { name: 'Logout' })).toBeTruthy();
  });

  it('the followed-channels toggle looks pressed while the panel is open, and a second click releases it', () => {
    renderSignedIn(<Bar />);
    const toggle = screen.getByRole('button', { name: 'Live Followed Channels' });
    expect(toggle.getAttribute('aria-pressed')).toBe('false');
    fireEvent.click(toggle);
    expect(toggle.getAttribute('aria-pressed')).toBe('true');
    fireEvent.click(toggle);
    expect(toggle.getAttribute('aria-pressed')).toBe('false');
  });
});

describe('stream strip', () => {
  function withThree() {
    const view = renderSignedIn(<Bar />);
    for (const login of ['alpha', 'bravo', 'charlie']) act(() => view.streams().addStream(channel(login)));
    return view;
  }

  it('stands between the two groups and keeps the order of adding after a swap', () => {
    const view = withThree();
    const groups = [...view.container.querySelector('header')!.children];
    expect(groups.indexOf(strip()!)).toBe(1);
    const [a, , c] = view.streams().streams;

    act(() => view.streams().swapStreams(a.id, c.id));
    expect(view.streams().getStreamOrder(a.id)).toBe(2);
    expect(stripButtons().map((b) => b.title)).toEqual(['ALPHA', 'BRAVO', 'CHARLIE']);
    expect(within(strip()!).getAllByRole('img').map((img) => [img.getAttribute('alt'), img.getAttribute('src')])).toEqual([
      ['ALPHA', 'http://img/alpha.png'],
      ['BRAVO', 'http://img/bravo.png'],
      ['CHARLIE', 'http://img/charlie.png'],
    ]);
  });

  it('rings the active stream; a click on another gives it the sound and moves the ring', () => {
    const view = withThree();
    const pressed = () => stripButtons().map((b) => b.getAttribute('aria-pressed'));
    expect(pressed()).toEqual(['true', 'false', 'false']);

    fireEvent.click(screen.getByRole('button', { name: 'CHARLIE' }));
    expect(view.streams().activeStreamId).toBe(view.streams().streams[2].id);
    expect(pressed()).toEqual(['false', 'false', 'true']);

    act(() => view.streams().removeStream(view.streams().streams[2].id));
    expect(stripButtons().map((b) => b.title)).toEqual(['ALPHA', 'BRAVO']);
    expect(pressed()).toEqual(['true', 'false']);
  });
});

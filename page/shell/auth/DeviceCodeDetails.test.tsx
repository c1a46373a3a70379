import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { captureConsole } from '../../test/consoleLog';
import { host, resetHost } from '../../test/fakeHost';
import { COPY_FEEDBACK_MS, DeviceCodeBox, VerificationLink, addressParts } from './DeviceCodeDetails';
// Loaded up front so the on-demand import resolves from the module cache.
import '../host/openExternalUrl';

vi.mock('../host/invokeCommand', async () => ({ invokeCommand: (await import('../../test/fakeHost')).fakeInvokeCommand }));

const ADDRESS = 'https://www.twitch.tv/activate?public=true&device-code=WXYZ1234';

afterEach(() => {
  cleanup();
  resetHost();
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('the verification address', () => {
  it.each([
    [ADDRESS, ['https://', 'www.twitch.tv/', 'activate', '?public=true', '&device-code=WXYZ1234']],
    ['https://www.twitch.tv/activate', ['https://', 'www.twitch.tv/', 'activate']],
    ['not an address', ['not an address']],
  ])('%s wraps only between whole parts', (address, parts) => {
    expect(addressParts(address)).toEqual(parts);
    expect(addressParts(address).join('')).toBe(address);
  });

  it('is a link whose click opens the system browser through the host, not the web view', async () => {
    render(<VerificationLink address={ADDRESS} />);
    const link = screen.getByRole('link');
    expect(link.getAttribute('href')).toBe(ADDRESS);
    expect(link.textContent).toBe(ADDRESS);
    expect(fireEvent.click(link)).toBe(false);
    await vi.waitFor(() => expect(host.calls).toEqual([{ command: 'plugin:opener|open_url', args: { url: ADDRESS } }]));
  });

  it('an opener that refuses leaves a warning and the page as it was', async () => {
    const log = captureConsole();
    host.openUrl = () => Promise.reject('no browser');
    render(<VerificationLink address={ADDRESS} />);
    fireEvent.click(screen.getByRole('link'));
    await vi.waitFor(() => expect(log.heads()).toEqual(['warn: Could not open browser:']));
  });
});

describe('the code copy button', () => {
  beforeEach(() => vi.useFakeTimers());

  it.each([
    ['a clipboard that takes it', () => Promise.resolve(), 'Copied', []],
    ['a clipboard that refuses', () => Promise.reject(new DOMException('denied', 'NotAllowedError')), 'Copy failed', ['warn: Could not copy the code:']],
  ])('with %s says so for a moment', async (_case, writeText, said, logged) => {
    const log = captureConsole();
    const clipboard = { writeText: vi.fn(writeText) };
    vi.stubGlobal('navigator', { ...navigator, clipboard });
    render(<DeviceCodeBox userCode="WXYZ-1234" />);
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Copy code' }));
    });
    expect(clipboard.writeText).toHaveBeenCalledWith('WXYZ-1234');
    expect(screen.getByRole('button').textContent).toBe(said);
    expect(log.heads()).toEqual(logged);
    await act(() => vi.advanceTimersByTimeAsync(COPY_FEEDBACK_MS));
    expect(screen.getByRole('button').textContent).toBe('Copy code');
  });
});

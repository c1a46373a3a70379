import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { captureConsole } from '../../test/consoleLog';
import { host, resetHost } from '../../test/fakeHost';
import { DemoLabel } from './DemoLabel';
// Loaded up front so the on-demand import resolves from the module cache.
import '../host/openExternalUrl';

vi.mock('../host/invokeCommand', async () => ({ invokeCommand: (await import('../../test/fakeHost')).fakeInvokeCommand }));

const HELP = 'file:///home/me/tessellon/README.md#your-twitch-client-id';

afterEach(() => {
  cleanup();
  resetHost();
});

describe('the demo label', () => {
  it('says the window is not on Twitch and opens the client-id steps outside the web view', async () => {
    render(<DemoLabel helpUrl={HELP} />);
    const link = screen.getByRole('link', { name: 'Demo — not connected to Twitch' });
    expect(link.getAttribute('href')).toBe(HELP);
    expect(fireEvent.click(link)).toBe(false);
    await vi.waitFor(() => expect(host.calls).toEqual([{ command: 'plugin:opener|open_url', args: { url: HELP } }]));
  });

  it('an opener that refuses leaves a warning', async () => {
    const log = captureConsole();
    host.openUrl = () => Promise.reject('no browser');
    render(<DemoLabel helpUrl={HELP} />);
    fireEvent.click(screen.getByRole('link'));
    await vi.waitFor(() => expect(log.heads()).toEqual(['warn: Could not open the help link:']));
  });
});

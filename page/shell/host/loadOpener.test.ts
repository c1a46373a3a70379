import { beforeEach, expect, it, vi } from 'vitest';

// The host's side of the bridge; kept outside the module registry, which each test starts afresh.
const bridge = vi.hoisted(() => ({
  calls: [] as { command: string; args: unknown }[],
  reply: (): Promise<unknown> => Promise.resolve(null),
}));
vi.mock('./invokeCommand', () => ({
  invokeCommand: (command: string, args: unknown) => {
    bridge.calls.push({ command, args });
    return bridge.reply();
  },
}));

const ADDRESS = 'https://www.twitch.tv/activate';

beforeEach(() => {
  bridge.calls.length = 0;
  bridge.reply = () => Promise.resolve(null);
  vi.resetModules();
  vi.doUnmock('./openExternalUrl');
});

it('loads the opener on the first call only, and asks the host to open the address', async () => {
  const loads = vi.fn();
  vi.doMock('./openExternalUrl', async (importOriginal) => {
    loads();
    return importOriginal();
  });
  const { openInBrowser } = await import('./loadOpener');
  expect(loads).not.toHaveBeenCalled();

  await openInBrowser(ADDRESS);
  await openInBrowser(`${ADDRESS}?again`);

  expect(loads).toHaveBeenCalledOnce();
  expect(bridge.calls).toEqual([
    { command: 'plugin:opener|open_url', args: { url: ADDRESS } },
    { command: 'plugin:opener|open_url', args: { url: `${ADDRESS}?again` } },
  ]);
});

it('a failure to load the opener reaches the caller, and the host is asked nothing', async () => {
  // The on-demand chunk cannot be fetched (e.g. the page was updated under the running web view).
  vi.doMock('./openExternalUrl', () => {
    throw new Error('Failed to fetch dynamically imported module');
  });
  const { openInBrowser } = await import('./loadOpener');

  // Vitest hands a failing factory's error on as the cause of its own.
  await expect(openInBrowser(ADDRESS)).rejects.toHaveProperty('cause.message', 'Failed to fetch dynamically imported module');
  expect(bridge.calls).toEqual([]);
});

it("the host's refusal to open the address reaches the caller", async () => {
  bridge.reply = () => Promise.reject('no browser');
  const { openInBrowser } = await import('./loadOpener');
  await expect(openInBrowser(ADDRESS)).rejects.toBe('no browser');
});

import { afterEach, describe, expect, it, vi } from 'vitest';

type Scope = typeof globalThis & { hostBridge?: unknown };

async function loadWithBridge(bridge: unknown) {
  vi.resetModules();
  (globalThis as Scope).hostBridge = bridge;
  return import('./invokeCommand');
}

afterEach(() => {
  delete (globalThis as Scope).hostBridge;
});

describe('invokeCommand', () => {
  it('keeps its own reference to the bridge and removes the global', async () => {
    const invoke = vi.fn().mockResolvedValue('reply');
    const { invokeCommand } = await loadWithBridge({ invoke });

    expect('hostBridge' in globalThis).toBe(false);
    await expect(invokeCommand('get_stored_token', { key: 'k' })).resolves.toBe('reply');
    expect(invoke).toHaveBeenCalledWith('get_stored_token', { key: 'k' }, undefined);
  });

  it('passes an empty object when no arguments are given, and options unchanged', async () => {
    const invoke = vi.fn().mockResolvedValue(null);
    const { invokeCommand } = await loadWithBridge({ invoke });
    const options = { headers: {} };

    await invokeCommand('get_all_network_stats');
    await invokeCommand('plugin:opener|open_url', { url: 'https://a.example' }, options);
    expect(invoke.mock.calls).toEqual([
      ['get_all_network_stats', {}, undefined],
      ['plugin:opener|open_url', { url: 'https://a.example' }, options],
    ]);
  });

  it('rejects with the host refusal text', async () => {
    const { invokeCommand } = await loadWithBridge({
      invoke: () => Promise.reject('Command get_network_stats not found'),
    });
    await expect(invokeCommand('get_network_stats')).rejects.toBe('Command get_network_stats not found');
  });

  it.each([
    ['no bridge', undefined],
    ['a bridge without invoke', {}],
  ])('rejects every call when the page was loaded with %s', async (_label, bridge) => {
    const { invokeCommand } = await loadWithBridge(bridge);
    await expect(invokeCommand('get_stored_token', { key: 'k' })).rejects.toThrow('host bridge is not available');
  });

  it('turns a bridge that throws synchronously into a rejection', async () => {
    const { invokeCommand } = await loadWithBridge({
      invoke: () => {
        throw new Error('transport down');
      },
    });
    await expect(invokeCommand('get_all_network_stats')).rejects.toThrow('transport down');
  });
});

import { act } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { captureConsole } from '../../test/consoleLog';

type LoaderModule = typeof import('./loadTwitchEmbedScript');
let loader: LoaderModule;

const scripts = () => [...document.querySelectorAll<HTMLScriptElement>('script')];
const arrive = (type: 'load' | 'error') => act(async () => void scripts()[0].dispatchEvent(new Event(type)));

beforeEach(async () => {
  // A fresh loader per test: its state is document-wide by design.
  vi.resetModules();
  loader = await import('./loadTwitchEmbedScript');
});
afterEach(() => scripts().forEach((s) => s.remove()));

describe('loadTwitchEmbedScript (in a player frame)', () => {
  it('adds one script element for any number of callers and settles them all with the one load', async () => {
    const waiting = [loader.loadTwitchEmbedScript(), loader.loadTwitchEmbedScript()];
    expect(scripts().map((s) => s.src)).toEqual([loader.TWITCH_EMBED_SCRIPT_URL]);
    expect(loader.TWITCH_EMBED_SCRIPT_URL).toMatch(/\/js\/embed\/v1\.js$/);
    await arrive('load');
    await Promise.all(waiting);
    await loader.loadTwitchEmbedScript();
    expect(scripts()).toHaveLength(1);
  });

  it('logs a failed load, rejects its waiters and fetches again on the next need', async () => {
    const log = captureConsole();
    const first = expect(loader.loadTwitchEmbedScript()).rejects.toThrow('Twitch player script failed to load');
    await arrive('error');
    await first;
    expect(log.heads()).toEqual(['error: Failed to load the Twitch player script:']);
    expect(scripts()).toHaveLength(0);

    const again = loader.loadTwitchEmbedScript();
    expect(scripts()).toHaveLength(1);
    await arrive('load');
    await again;
  });
});

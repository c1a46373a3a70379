import { useCallback, useSyncExternalStore } from 'react';

/** The emote services, in the order in which their emotes win over each other's, with their names as shown. */
export const EMOTE_SERVICES = ['seventv', 'bttv', 'ffz'] as const;
export type EmoteServiceId = (typeof EMOTE_SERVICES)[number];
export const SERVICE_NAMES: Record<EmoteServiceId, string> = { seventv: '7TV', bttv: 'BetterTTV', ffz: 'FrankerFaceZ' };

/** Web Storage key of the services switched off (every service is on until the user says otherwise). */
export const SWITCHES_KEY = 'tessellon_emote_services_off';

const listeners = new Set<() => void>();
let cached: { raw: string | null; enabled: readonly EmoteServiceId[] } | undefined;

function readRaw(): string | null {
  try {
    return window.localStorage.getItem(SWITCHES_KEY);
  } catch {
    return null;
  }
}

function parseOff(raw: string | null): readonly string[] {
  try {
    const value: unknown = raw === null ? [] : JSON.parse(raw);
    return Array.isArray(value) ? value.filter((v): v is string => typeof v === 'string') : [];
  } catch {
    return [];
  }
}

/** The services switched on; the same array until the stored switches change, as a store's snapshot must be. */
export function enabledEmoteServices(): readonly EmoteServiceId[] {
  const raw = readRaw();
  if (cached?.raw !== raw) {
    const off = parseOff(raw);
    cached = { raw, enabled: EMOTE_SERVICES.filter((service) => !off.includes(service)) };
  }
  return cached.enabled;
}

function subscribe(listener: () => void): () => void {
  listeners.add(listener);
  // Another document of the page's origin changing the switches.
  window.addEventListener('storage', listener);
  return () => {
    listeners.delete(listener);
    window.removeEventListener('storage', listener);
  };
}

export function setEmoteServiceEnabled(service: EmoteServiceId, on: boolean): void {
  const off = new Set(EMOTE_SERVICES.filter((s) => !enabledEmoteServices().includes(s)));
  if (on) off.delete(service);
  else off.add(service);
  try {
    window.localStorage.setItem(SWITCHES_KEY, JSON.stringify([...off]));
  } catch (error) {
    console.warn('Could not store the emote service switches:', error);
  }
  for (const listener of listeners) listener();
}

/** The services switched on, redrawn when a switch changes; no reload needed. */
export function useEnabledEmoteServices(): readonly EmoteServiceId[] {
  return useSyncExternalStore(subscribe, enabledEmoteServices, enabledEmoteServices);
}

export function useEmoteServiceSwitch(service: EmoteServiceId): [boolean, (on: boolean) => void] {
  const enabled = useEnabledEmoteServices();
  const set = useCallback((on: boolean) => setEmoteServiceEnabled(service, on), [service]);
  return [enabled.includes(service), set];
}

import type { EmoteServiceId, ServiceEmote } from './emoteServices';
import { SERVICE_ENDPOINTS } from './emoteServices';

/** The longest code a service's emote may have; anything longer is not a word anyone types. */
export const MAX_CODE_LENGTH = 100;

/** What a service's reply offered for one emote, before it is checked. */
export interface EmoteCandidate {
  id: unknown;
  code: unknown;
  url1x: unknown;
  url2x?: unknown;
  width?: unknown;
  height?: unknown;
  zeroWidth: boolean;
}

export type Checked = { ok: true; emote: ServiceEmote } | { ok: false; reason: string };

/**
 * The address when it lies under the service's image base. A protocol-relative address (as the services give
 * them) takes the base's scheme; `javascript:`, `data:` and any other host fall outside the base and are refused.
 */
export function onImageHost(raw: unknown, imageBase: string): string | null {
  if (typeof raw !== 'string' || raw === '') return null;
  let url: URL;
  let base: URL;
  try {
    base = new URL(imageBase);
    url = new URL(raw, base);
  } catch {
    return null;
  }
  if (url.origin !== base.origin || url.username !== '' || url.password !== '') return null;
  const prefix = base.pathname.endsWith('/') ? base.pathname : `${base.pathname}/`;
  return url.pathname.startsWith(prefix) ? url.href : null;
}

const size = (value: unknown): number | undefined =>
  typeof value === 'number' && Number.isFinite(value) && value > 0 && value <= 1000 ? value : undefined;

/** Checks one emote of a service's reply; the reason of a refusal names the code or the address that failed. */
export function checkEmote(service: EmoteServiceId, candidate: EmoteCandidate): Checked {
  const { code, id } = candidate;
  if (typeof code !== 'string' || code === '') return { ok: false, reason: 'no code' };
  if (code.length > MAX_CODE_LENGTH) return { ok: false, reason: `code over ${MAX_CODE_LENGTH} characters` };
  if (/\s/.test(code)) return { ok: false, reason: `code with spaces "${code}"` };
  if ((typeof id !== 'string' && typeof id !== 'number') || String(id) === '') return { ok: false, reason: `no id for "${code}"` };
  const { image } = SERVICE_ENDPOINTS[service];
  const url1x = onImageHost(candidate.url1x, image);
  if (!url1x) return { ok: false, reason: `image off the service's host for "${code}"` };
  const url2x = candidate.url2x === undefined ? undefined : onImageHost(candidate.url2x, image);
  if (url2x === null) return { ok: false, reason: `image off the service's host for "${code}"` };
  return {
    ok: true,
    emote: {
      service,
      id: String(id),
      code,
      url1x,
      ...(url2x && { url2x }),
      ...(size(candidate.width) !== undefined && { width: size(candidate.width) }),
      ...(size(candidate.height) !== undefined && { height: size(candidate.height) }),
      zeroWidth: candidate.zeroWidth,
    },
  };
}

/**
 * The emotes of a reply that pass their checks. What was dropped is logged once for the whole set (a hostile set of
 * thousands would otherwise flood the console): the count and the first reason.
 */
export function checkedEmotes(service: EmoteServiceId, setName: string, candidates: readonly EmoteCandidate[]): ServiceEmote[] {
  const kept: ServiceEmote[] = [];
  let dropped = 0;
  let firstReason = '';
  for (const candidate of candidates) {
    const checked = checkEmote(service, candidate);
    if (checked.ok) {
      kept.push(checked.emote);
      continue;
    }
    if (dropped === 0) firstReason = checked.reason;
    dropped += 1;
  }
  if (dropped > 0) console.warn('Emotes dropped:', service, setName, dropped, firstReason);
  return kept;
}

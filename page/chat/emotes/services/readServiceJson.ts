/** How long a service may take to answer before it is skipped. */
export const SERVICE_TIMEOUT_MS = 5000;
/** The largest reply read from a service; its sets are far smaller, so anything above is not a set. */
export const MAX_REPLY_BYTES = 5 * 1024 * 1024;

async function cappedText(response: Response): Promise<string> {
  const declared = Number(response.headers.get('Content-Length'));
  if (declared > MAX_REPLY_BYTES) throw new Error(`reply over ${MAX_REPLY_BYTES} bytes`);
  if (!response.body) return response.text();
  // The length header may be absent or wrong: count while reading and stop at the cap.
  const reader = response.body.getReader();
  const chunks: Uint8Array[] = [];
  let total = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    total += value.byteLength;
    if (total > MAX_REPLY_BYTES) {
      await reader.cancel();
      throw new Error(`reply over ${MAX_REPLY_BYTES} bytes`);
    }
    chunks.push(value);
  }
  const bytes = new Uint8Array(total);
  let offset = 0;
  for (const chunk of chunks) {
    bytes.set(chunk, offset);
    offset += chunk.byteLength;
  }
  return new TextDecoder().decode(bytes);
}

/**
 * A service's JSON reply, or null for its "not found" (a channel that has no account there). Fails on any other
 * status, a body that is not JSON, one over the cap, or no answer within the timeout.
 */
export async function readServiceJson(url: string): Promise<unknown> {
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(new Error(`no answer within ${SERVICE_TIMEOUT_MS} ms`)), SERVICE_TIMEOUT_MS);
  try {
    const response = await fetch(url, { signal: controller.signal, credentials: 'omit', referrerPolicy: 'no-referrer' });
    if (response.status === 404) {
      await response.body?.cancel();
      return null;
    }
    if (!response.ok) throw new Error(`status ${response.status}`);
    return JSON.parse(await cappedText(response));
  } catch (error) {
    // An abort reports the reason it was given, not the engine's generic text.
    throw controller.signal.aborted ? controller.signal.reason : error;
  } finally {
    clearTimeout(timer);
  }
}

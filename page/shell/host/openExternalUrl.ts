import { invokeCommand } from './invokeCommand';

/** Asks the host to show the address in the system browser. Loaded on demand: see loadOpener. */
export async function openExternalUrl(url: string): Promise<void> {
  await invokeCommand('plugin:opener|open_url', { url });
}

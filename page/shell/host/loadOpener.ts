import type { MouseEvent } from 'react';

/** Opens an address in the system browser, loading the opener module the first time; a load failure rejects. */
export async function openInBrowser(url: string): Promise<void> {
  const { openExternalUrl } = await import('./openExternalUrl');
  await openExternalUrl(url);
}

/**
 * A link's click handler that shows `url` in the system browser instead of leaving the page (the web view must not
 * navigate away); a failure leaves `warning` and the error on the console.
 */
export function openInBrowserOnClick(url: string, warning: string): (event: MouseEvent) => void {
  return (event) => {
    event.preventDefault();
    openInBrowser(url).catch((error: unknown) => console.warn(warning, error));
  };
}

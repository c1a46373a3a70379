/** Opens an address in the system browser, loading the opener module the first time; a load failure rejects. */
export async function openInBrowser(url: string): Promise<void> {
  const { openExternalUrl } = await import('./openExternalUrl');
  await openExternalUrl(url);
}

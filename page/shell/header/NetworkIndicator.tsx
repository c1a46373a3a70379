/** The header's download-rate badge. */
export function NetworkIndicator() {
  return null;
}

// Byte counts and rates for the network badge. Binary units; decimals are rounded half up and always written
// with a full stop, whatever the locale (toFixed ignores it). The scaled value is rounded before dividing by
// the power of two, so whole byte counts round exactly.

const KIB = 1024;
const MIB = 1024 * 1024;
const GIB = 1024 * 1024 * 1024;

function scaled(value: number, unit: number, decimals: number): string {
  const factor = 10 ** decimals;
  return (Math.round((value * factor) / unit) / factor).toFixed(decimals);
}

/** "1023 B", "1.5 KB", "1.5 MB", "2.00 GB". */
export function formatBytes(bytes: number): string {
  if (bytes < KIB) return `${Math.round(bytes)} B`;
  if (bytes < MIB) return `${scaled(bytes, KIB, 1)} KB`;
  if (bytes < GIB) return `${scaled(bytes, MIB, 1)} MB`;
  return `${scaled(bytes, GIB, 2)} GB`;
}

/** "1023 B/s", "1.5 KB/s", "2048.0 MB/s": megabytes are the largest unit. */
export function formatRate(bytesPerSecond: number): string {
  if (bytesPerSecond < KIB) return `${Math.round(bytesPerSecond)} B/s`;
  if (bytesPerSecond < MIB) return `${scaled(bytesPerSecond, KIB, 1)} KB/s`;
  return `${scaled(bytesPerSecond, MIB, 1)} MB/s`;
}

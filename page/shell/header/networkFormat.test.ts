import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { formatBytes, formatRate } from './networkFormat';

it.each([
  [0, '0 B', '0 B/s'],
  [1023, '1023 B', '1023 B/s'],
  [1023.4, undefined, '1023 B/s'],
  [1023.5, undefined, '1024 B/s'],
  [1024, '1.0 KB', '1.0 KB/s'],
  [1536, '1.5 KB', '1.5 KB/s'],
  [1075, '1.0 KB', '1.0 KB/s'],
  [1076, '1.1 KB', '1.1 KB/s'],
  [1126.4, undefined, '1.1 KB/s'],
  [1_048_575, '1024.0 KB', '1024.0 KB/s'],
  [1_048_576, '1.0 MB', '1.0 MB/s'],
  [1_572_864, '1.5 MB', '1.5 MB/s'],
  [1_073_741_823, '1024.0 MB', '1024.0 MB/s'],
  [1_073_741_824, '1.00 GB', '1024.0 MB/s'],
  [1_079_110_533, '1.00 GB', '1029.1 MB/s'],
  [1_079_110_534, '1.01 GB', '1029.1 MB/s'],
  [2_147_483_648, '2.00 GB', '2048.0 MB/s'],
])('%d: formatBytes %s, formatRate %s', (n, bytes, rate) => {
  if (bytes !== undefined) expect(formatBytes(n)).toBe(bytes);
  expect(formatRate(n)).toBe(rate);
});

describe('in a page whose numbers read "1,5"', () => {
  // The page's default locale made German for every way the code could pick it up: toLocaleString and Intl.
  const toLocaleString = Number.prototype.toLocaleString;
  beforeEach(() => {
    const NumberFormat = Intl.NumberFormat;
    vi.stubGlobal('Intl', {
      ...Intl,
      NumberFormat: function (locales?: Intl.LocalesArgument, options?: Intl.NumberFormatOptions) {
        return new NumberFormat(locales ?? 'de-DE', options);
      },
    });
    Number.prototype.toLocaleString = function (this: number, locales?: Intl.LocalesArgument, options?: Intl.NumberFormatOptions) {
      return toLocaleString.call(this, locales ?? 'de-DE', options);
    };
  });
  afterEach(() => {
    vi.unstubAllGlobals();
    Number.prototype.toLocaleString = toLocaleString;
  });

  it('the German locale is in force', () => {
    expect([(1.5).toLocaleString(), new Intl.NumberFormat().format(1.5), (1.5).toFixed(1)]).toEqual(['1,5', '1,5', '1.5']);
  });

  it('the formats still write a full stop', () => {
    expect([formatBytes(1536), formatRate(1536), formatBytes(2_147_483_648)]).toEqual(['1.5 KB', '1.5 KB/s', '2.00 GB']);
  });
});

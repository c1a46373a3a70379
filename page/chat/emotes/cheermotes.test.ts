import { beforeEach, describe, expect, it, vi } from 'vitest';
import { installFetch, json } from '../../test/fakeFetch';
import { loadCheermotes, resetCheermotes } from './cheermotes';

const tier = (min: number, color: string) => ({
  min_bits: min,
  id: String(min),
  color,
  images: {
    dark: {
      animated: { 1: `https://d3aqoihi2n8ty8.cloudfront.net/actions/cheer/dark/animated/${min}/1.gif` },
      static: { 1: `https://d3aqoihi2n8ty8.cloudfront.net/actions/cheer/dark/static/${min}/1.png` },
    },
  },
  can_cheer: true,
  show_in_bits_card: true,
});

beforeEach(() => resetCheermotes());

describe('loadCheermotes', () => {
  it("asks Get Cheermotes once per channel, with the channel's id, and reads the tiers highest first", async () => {
    const sent = installFetch(() => json({ data: [{ prefix: 'Cheer', tiers: [tier(1, '#979797'), tier(100, '#9c3ee8')], type: 'global_first_party', order: 1 }] }));
    const first = await loadCheermotes('tok', '2001');
    await loadCheermotes('tok', '2001');
    expect(sent.map((r) => [r.path, r.url.searchParams.get('broadcaster_id'), r.token])).toEqual([['/helix/bits/cheermotes', '2001', 'tok']]);
    expect(first.get('cheer')?.map((t) => [t.minBits, t.color])).toEqual([[100, '#9c3ee8'], [1, '#979797']]);
  });

  it('a failure logs, leaves cheers as text, and is asked again next time', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    let status = 500;
    const sent = installFetch(() => json({ data: [] }, status));
    expect((await loadCheermotes('tok', '2001')).size).toBe(0);
    expect(error).toHaveBeenCalledWith('Failed to fetch cheermotes:', expect.anything());
    status = 200;
    await loadCheermotes('tok', '2001');
    expect(sent).toHaveLength(2);
  });
});

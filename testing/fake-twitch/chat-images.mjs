import { png } from './images.mjs';

// Cheering and GIFs in chat: Get Cheermotes, the cheermotes' tier images (served where Twitch's own reply points
// them, under /actions/...) and the GIFs that `gif` fragments name (under /gifs/... on the image host).

const GIF = Buffer.from(
  'R0lGODlhHAAcAPAAAECggAAAACH5BAAZAAAAIf8LTkVUU0NBUEUyLjADAQAAACwAAAAAHAAcAAACGoSPqcvtD6OctNqLs968+w+G4kiW5omm6ooUACH5BAAZAAAALAAAAAAcABwAgKBAgAAAAAIahI+py+0Po5y02ouz3rz7D4biSJbmiabqihQAOw==',
  'base64',
);
const CACHED = { 'Cache-Control': 'public, max-age=3600' };
// Twitch's global "Cheer" tiers and their colours.
const TIERS = [
  [1, '#979797'],
  [100, '#9c3ee8'],
  [1000, '#1db2a5'],
  [5000, '#0099fe'],
  [10000, '#f43021'],
];
const SCALES = ['1', '1.5', '2', '3', '4'];

export class ChatImages {
  /** @param {() => string} baseUrl */
  constructor(baseUrl) {
    this.baseUrl = baseUrl;
  }

  #tier(prefix, [minBits, color]) {
    const images = (theme, kind) =>
      Object.fromEntries(SCALES.map((s) => [s, `${this.baseUrl()}/actions/${prefix}/${theme}/${kind}/${minBits}/${s}.${kind === 'animated' ? 'gif' : 'png'}`]));
    const theme = (name) => ({ animated: images(name, 'animated'), static: images(name, 'static') });
    return { min_bits: minBits, id: String(minBits), color, images: { dark: theme('dark'), light: theme('light') }, can_cheer: true, show_in_bits_card: true };
  }

  helixRoutes() {
    return [
      {
        method: 'GET',
        path: '/helix/bits/cheermotes',
        // The global cheermote for every channel (the fake knows no channel's own).
        handler: () => ({
          json: {
            data: [{ prefix: 'Cheer', tiers: TIERS.map((t) => this.#tier('cheer', t)), type: 'global_first_party', order: 1, last_updated: '2018-05-22T00:06:04Z', is_charitable: false }],
          },
        }),
      },
    ];
  }

  imageRoutes() {
    return [
      {
        method: 'GET',
        path: /^\/actions\/[a-z0-9]+\/(dark|light)\/(animated|static)\/\d+\/(1|1\.5|2|3|4)\.(gif|png)$/,
        handler: (ctx) => {
          if (ctx.params[3] === 'gif') return { bytes: GIF, contentType: 'image/gif', headers: CACHED };
          const side = Math.round(28 * Number(ctx.params[2]));
          return png(ctx.path, side, side);
        },
      },
      { method: 'GET', path: /^\/gifs\/[A-Za-z0-9]+\/[\w.-]+\.gif$/, handler: () => ({ bytes: GIF, contentType: 'image/gif', headers: CACHED }) },
    ];
  }
}

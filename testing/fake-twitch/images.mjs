import { createHash } from 'node:crypto';
import { crc32, deflateSync } from 'node:zlib';

const PNG_SIGNATURE = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
const MAX_SIDE = 640;
const EMOTE_SIDES = { '1.0': 28, '2.0': 56, '3.0': 112 };

function chunk(type, payload) {
  const length = Buffer.alloc(4);
  length.writeUInt32BE(payload.length);
  const body = Buffer.concat([Buffer.from(type, 'ascii'), payload]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([length, body, crc]);
}

/** A solid-colour RGB PNG. @param {number} width @param {number} height @param {[number, number, number]} rgb */
export function solidPng(width, height, [r, g, b]) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 2, 0, 0, 0], 8); // 8-bit depth, truecolour, default compression, filter and interlace
  const row = Buffer.alloc(1 + width * 3);
  for (let x = 0; x < width; x += 1) row.set([r, g, b], 1 + x * 3);
  const pixels = Buffer.concat(Array.from({ length: height }, () => row));
  return Buffer.concat([PNG_SIGNATURE, chunk('IHDR', header), chunk('IDAT', deflateSync(pixels)), chunk('IEND', Buffer.alloc(0))]);
}

// Each address gets its own colour, so different emotes and avatars look different in screenshots.
const colourOf = (key) => [...createHash('sha1').update(key).digest().subarray(0, 3)].map((v) => 64 + (v % 160));

const cache = new Map();
export function png(key, width, height) {
  const id = `${key}@${width}x${height}`;
  if (!cache.has(id)) cache.set(id, solidPng(width, height, colourOf(key)));
  return { bytes: cache.get(id), contentType: 'image/png', headers: { 'Cache-Control': 'public, max-age=3600' } };
}

/** A WIDTHxHEIGHT in an image's file name, as in "...-profile_image-300x300.png"; capped to keep replies small. */
function sizeInName(path, fallback) {
  const match = /-(\d+)x(\d+)\.\w+$/.exec(path);
  if (!match) return fallback;
  const [w, h] = [Number(match[1]), Number(match[2])];
  return w >= 1 && h >= 1 ? [Math.min(w, MAX_SIDE), Math.min(h, MAX_SIDE)] : fallback;
}

/** The image host's paths: emotes, avatars (also the default avatar) and stream previews. */
export function imageRoutes() {
  return [
    {
      method: 'GET',
      path: /^\/emoticons\/v2\/([^/]+)\/(static|animated|default)\/(light|dark)\/(1\.0|2\.0|3\.0)$/,
      handler: (ctx) => {
        const [id, , , scale] = ctx.params;
        const side = EMOTE_SIDES[scale];
        return png(`emote:${id}`, side, side);
      },
    },
    {
      method: 'GET',
      path: /^\/(jtv_user_pictures|user-default-pictures-uv)\/[^/]+$/,
      handler: (ctx) => png(ctx.path, ...sizeInName(ctx.path, [70, 70])),
    },
    {
      method: 'GET',
      path: /^\/previews-ttv\/[^/]+$/,
      handler: (ctx) => png(ctx.path, ...sizeInName(ctx.path, [320, 180])),
    },
  ];
}

import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, test } from 'node:test';
import { startFakeTwitch } from './server.mjs';

let fake;
before(async () => {
  fake = await startFakeTwitch();
});
after(() => fake.close());
beforeEach(() => {
  fake.reset();
  fake.seedEmoteServices({
    channels: {
      2001: {
        seventv: [{ id: '01CATJAM', code: 'catJAM', animated: true, width: 56 }],
        bttv: [{ id: 'aa01', code: 'Own' }, { id: 'bb02', code: 'Borrowed' }],
        ffz: [{ id: '300', code: 'Dance', animated: true }],
      },
    },
  });
});

const get = async (path) => {
  const res = await fetch(fake.url + path);
  return { status: res.status, type: res.headers.get('content-type'), body: res.headers.get('content-type')?.startsWith('application/json') ? await res.json() : Buffer.from(await res.arrayBuffer()) };
};
// An address the services hand out, protocol-relative (7TV) or absolute, fetched from the fake.
const fetchable = (url) => (url.startsWith('//') ? `http:${url}` : url);
const MAGIC = { webp: (b) => b.subarray(8, 12).toString() === 'WEBP', gif: (b) => b.subarray(0, 6).toString() === 'GIF89a', png: (b) => b[1] === 0x50 && b.subarray(1, 4).toString() === 'PNG' };

describe('7TV', () => {
  test('the global set carries a zero-width emote, flagged on the entry and on its data', async () => {
    const { status, body } = await get('/7tv/v3/emote-sets/global');
    assert.equal(status, 200);
    const rain = body.emotes.find((e) => e.name === 'RainTime');
    assert.equal(rain.flags & 1, 1);
    assert.equal(rain.data.flags & 256, 256);
    assert.equal(body.emote_count, body.emotes.length);
  });

  test("a channel's set is the user connection's emote_set; its files give sizes and load as images", async () => {
    const { body } = await get('/7tv/v3/users/twitch/2001');
    assert.equal(body.platform, 'TWITCH');
    const [catJam] = body.emote_set.emotes;
    assert.equal(catJam.name, 'catJAM');
    assert.match(catJam.data.host.url, /^\/\/127\.0\.0\.1:\d+\/7tv-cdn\/emote\/01CATJAM$/);
    const oneX = catJam.data.host.files.find((f) => f.name === '1x.webp');
    assert.deepEqual([oneX.width, oneX.height, oneX.format], [56, 28, 'WEBP']);
    for (const [name, kind] of [['1x.webp', 'webp'], ['2x.gif', 'gif']]) {
      const image = await get(new URL(fetchable(`${catJam.data.host.url}/${name}`)).pathname);
      assert.equal(image.type, `image/${kind}`);
      assert.ok(MAGIC[kind](image.body), name);
    }
  });
});

describe('BetterTTV', () => {
  test('the global list holds an emote with an overlay code; images are WebP', async () => {
    const { body } = await get('/bttv/3/cached/emotes/global');
    assert.ok(body.some((e) => e.code === 'SoSnowy'));
    assert.deepEqual(Object.keys(body[0]).sort(), ['animated', 'code', 'id', 'imageType', 'userId']);
    const image = await get(`/bttv-cdn/emote/${body[0].id}/2x.webp`);
    assert.ok(MAGIC.webp(image.body));
  });

  test("a channel's own emotes and the shared ones, which name their owner", async () => {
    const { body } = await get('/bttv/3/cached/users/twitch/2001');
    assert.deepEqual(body.channelEmotes.map((e) => e.code), ['Own']);
    assert.deepEqual(body.sharedEmotes.map((e) => [e.code, typeof e.user.displayName]), [['Borrowed', 'string']]);
  });
});

describe('FrankerFaceZ', () => {
  test('the default global set holds a modifier emote; urls by scale load as PNG at that scale', async () => {
    const { body } = await get('/ffz/v1/set/global');
    const emoticons = body.sets[String(body.default_sets[0])].emoticons;
    assert.equal(emoticons.find((e) => e.name === 'ffzHat').modifier, true);
    const image = await get(new URL(emoticons[0].urls['2']).pathname);
    assert.ok(MAGIC.png(image.body));
    assert.equal(image.body.readUInt32BE(16), 56);
  });

  test("a room's sets, an animated emote's urls apart from its static ones", async () => {
    const { body } = await get('/ffz/v1/room/id/2001');
    const [dance] = body.sets[String(body.room.set)].emoticons;
    assert.equal(body.room.twitch_id, 2001);
    assert.match(dance.animated['1'], /\/ffz-cdn\/emote\/300\/animated\/1$/);
    assert.ok(MAGIC.gif((await get(new URL(dance.animated['1']).pathname)).body));
  });
});

test("a Twitch id no service knows: each one's own not found", async () => {
  const replies = await Promise.all(['/7tv/v3/users/twitch/9999', '/bttv/3/cached/users/twitch/9999', '/ffz/v1/room/id/9999'].map(get));
  assert.deepEqual(replies.map((r) => r.status), [404, 404, 404]);
  assert.equal(replies[0].body.error, 'user not found');
  assert.deepEqual(replies[1].body, { message: 'user not found' });
  assert.deepEqual(replies[2].body, { error: 'Not Found', status: 404, message: 'No such room' });
});

test('seeding replaces a global set; bad seeds are refused; reset brings back the default sets', async () => {
  fake.seedEmoteServices({ global: { bttv: [{ id: 'cc03', code: 'Only' }] } });
  assert.deepEqual((await get('/bttv/3/cached/emotes/global')).body.map((e) => e.code), ['Only']);
  assert.throws(() => fake.seedEmoteServices({ global: { other: [] } }), /unknown emote service other/);
  assert.throws(() => fake.seedEmoteServices({ channels: { 1: { ffz: [{ id: '../x', code: 'Bad' }] } } }), /alphanumeric id/);
  fake.reset();
  assert.ok((await get('/bttv/3/cached/emotes/global')).body.some((e) => e.code === 'Clap'));
  assert.equal((await get('/7tv/v3/users/twitch/2001')).status, 404);
});

// The fake player's Twitch rules, in a real browser: the least size and visibility for autoplay, measured by the
// player's own frame; calls before READY; renditions; `destroy` only on request.
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, beforeEach, describe, test } from 'node:test';
import { ensurePlayerClip, RENDITIONS } from './player-clip.mjs';
import { startFakeTwitch } from './server.mjs';

const CHROMIUM = '/usr/bin/chromium';

describe('fake player rules', { skip: !existsSync(CHROMIUM) && 'no chromium here', timeout: 120000 }, () => {
  let fake;
  let browser;
  let clipDir;
  before(async () => {
    clipDir = join(mkdtempSync(join(tmpdir(), 'fake-twitch-rules-')), 'clip');
    const [{ chromium }] = await Promise.all([import('playwright-core'), ensurePlayerClip(clipDir)]);
    fake = await startFakeTwitch();
    browser = await chromium.launch({
      executablePath: CHROMIUM,
      args: ['--disable-gpu', '--no-first-run', '--autoplay-policy=no-user-gesture-required'],
    });
  });
  after(async () => {
    await browser?.close();
    await fake?.close();
    rmSync(join(clipDir, '..'), { recursive: true, force: true });
  });
  beforeEach(() => fake.reset());

  /**
   * A page (at `origin`, default the fake's) holding the embed script. In the page, `make(id, style)` adds a slot
   * of that inline style and a player in it, logging each player's events in `window.__events[id]`.
   */
  async function embeddingPage({ origin = fake.url } = {}) {
    const page = await browser.newPage({ viewport: { width: 2000, height: 1000 } });
    await page.goto(`${origin}/embed/player?channel=host&parent=127.0.0.1&autoplay=false`);
    await page.addScriptTag({ url: `${fake.url}/js/embed/v1.js` });
    await page.evaluate(() => {
      window.__events = {};
      window.__players = {};
      window.make = (id, style) => {
        // Side by side within the viewport; a case's own style may move it elsewhere.
        const index = Object.keys(window.__players).length;
        const slot = document.createElement('div');
        slot.id = id;
        slot.setAttribute('style', `position:absolute;left:${(index % 3) * 650}px;top:${Math.floor(index / 3) * 400}px;${style}`);
        document.body.append(slot);
        const { Player } = window.Twitch;
        const player = new Player(id, { channel: id, parent: ['127.0.0.1', 'localhost'], muted: true, autoplay: true, width: '100%', height: '100%' });
        const events = (window.__events[id] = []);
        for (const name of ['READY', 'PLAY', 'PLAYING', 'PLAYBACK_BLOCKED']) player.addEventListener(Player[name], () => events.push(name));
        window.__players[id] = player;
        return player;
      };
    });
    return page;
  }

  const waitForEvent = (page, id, name) =>
    page.waitForFunction(([i, n]) => (window.__events[i] ?? []).includes(n), [id, name]);
  const eventsOf = (page, id) => page.evaluate((i) => window.__events[i], id);
  // The outcome is decided by READY time: blocked or playing follows it in the same task chain.
  const outcome = async (page, id) => {
    await page.waitForFunction((i) => ['PLAYING', 'PLAYBACK_BLOCKED'].some((e) => (window.__events[i] ?? []).includes(e)), id);
    return (await eventsOf(page, id)).includes('PLAYING') ? 'played' : 'blocked';
  };

  test('a player starts by itself only at 400x300 or more and displayed; play() starts a blocked one', async () => {
    const page = await embeddingPage();
    const cases = [
      ['large', 'width:640px;height:360px', 'played'],
      ['least', 'width:400px;height:300px', 'played'],
      ['narrow', 'width:399px;height:300px', 'blocked'],
      ['short', 'width:400px;height:299px', 'blocked'],
      ['hidden', 'width:640px;height:360px;display:none', 'blocked'],
      ['scrolledaway', 'width:640px;height:360px;position:absolute;top:5000px', 'blocked'],
    ];
    await page.evaluate((list) => list.forEach(([id, style]) => window.make(id, style)), cases);
    for (const [id, , expected] of cases) assert.equal(await outcome(page, id), expected, id);
    assert.deepEqual((await eventsOf(page, 'large')).slice(0, 3), ['READY', 'PLAY', 'PLAYING']);

    // The page's play() starts a blocked player whatever its size.
    await page.evaluate(() => window.__players.narrow.play());
    await waitForEvent(page, 'narrow', 'PLAYING');

    // A resize measured by the frame is decided again: big enough now, it starts by itself.
    await page.evaluate(() => {
      document.getElementById('short').style.height = '320px';
    });
    await waitForEvent(page, 'short', 'PLAYING');

    // The server's record: each player's autoplay outcome and the size its frame measured.
    await fake.waitForRequest({ method: 'POST', path: '/embed/report', body: { channel: 'short', event: 'autoplay' } });
    const record = new Map(fake.listPlayers().map((p) => [p.channel, p]));
    assert.deepEqual(
      cases.map(([id]) => [id, record.get(id).autoplay]),
      [['large', 'played'], ['least', 'played'], ['narrow', 'blocked'], ['short', 'played'], ['hidden', 'blocked'], ['scrolledaway', 'blocked']],
    );
    assert.deepEqual(record.get('least').size, { width: 400, height: 300, visible: true });
    assert.deepEqual(record.get('hidden').size.visible, false);
    assert.ok(record.get('narrow').events.includes('play') && !record.get('narrow').events.includes('autoplay'));
    await page.close();
  });

  test('the frame measures itself inside nested frames of another origin', async () => {
    // The embedding document is a frame at "localhost" inside a page at 127.0.0.1, as the player frames are.
    const page = await browser.newPage({ viewport: { width: 1600, height: 1000 } });
    await page.goto(`${fake.url}/embed/player?channel=top&parent=127.0.0.1&autoplay=false`);
    const inner = `${fake.url.replace('127.0.0.1', 'localhost')}/embed/player?channel=middle&parent=127.0.0.1&autoplay=false`;
    const sizes = { roomy: [520, 360], cramped: [380, 290] };
    await page.evaluate(
      ([src, list]) =>
        Promise.all(
          Object.entries(list).map(
            ([name, [w, h]]) =>
              new Promise((resolve) => {
                const frame = document.createElement('iframe');
                frame.name = name;
                frame.src = src;
                frame.setAttribute('style', `width:${w}px;height:${h}px;border:0`);
                frame.onload = resolve;
                document.body.append(frame);
              }),
          ),
        ),
      [inner, sizes],
    );
    for (const name of Object.keys(sizes)) {
      const frame = page.frame({ name });
      await frame.addScriptTag({ url: `${fake.url}/js/embed/v1.js` });
      await frame.evaluate((id) => {
        const player = new window.Twitch.Player(document.body, { channel: id, parent: ['localhost'], muted: true, autoplay: true, width: '100%', height: '100%' });
        player._frame.style.cssText = 'position:fixed;inset:0;width:100%;height:100%;border:0';
      }, name);
    }
    // A frame nested under one of another process may first see itself as not displayed, until its place on the
    // screen reaches it; the decisions that count are the ones made on its real size.
    const decided = (channel, event, [width, height]) =>
      fake.waitForRequest({ method: 'POST', path: '/embed/report', body: { channel, event, size: { width, height, visible: true } } });
    await Promise.all([decided('roomy', 'autoplay', sizes.roomy), decided('cramped', 'blocked', sizes.cramped)]);
    const record = new Map(fake.listPlayers().map((p) => [p.channel, p]));
    assert.deepEqual([record.get('roomy').autoplay, record.get('cramped').autoplay], ['played', 'blocked']);
    await page.close();
  });

  test('calls before READY are ignored, or queued with the setting; questions answer nothing', async () => {
    for (const queue of [false, true]) {
      fake.configure({ playerQueuesEarlyCalls: queue });
      const page = await embeddingPage();
      const early = await page.evaluate(() => {
        const player = window.make('early', 'width:640px;height:360px');
        player.setMuted(false);
        player.setQuality('360p30');
        return { muted: player.getMuted(), quality: player.getQuality(), qualities: player.getQualities() };
      });
      assert.deepEqual(early, { muted: undefined, quality: undefined, qualities: [] }, `queue ${queue}`);
      await waitForEvent(page, 'early', 'READY');
      const later = await page.evaluate(() => {
        const p = window.__players.early;
        return { muted: p.getMuted(), quality: p.getQuality(), calls: window.__fakeTwitchPlayers[0].calls.filter((c) => c.beforeReady).map((c) => [c.method, c.queued]) };
      });
      assert.deepEqual(
        later,
        {
          muted: !queue,
          quality: queue ? '360p30' : 'chunked',
          calls: [['setMuted', queue], ['setQuality', queue], ['getMuted', false], ['getQuality', false], ['getQualities', false]],
        },
        `queue ${queue}`,
      );
      await page.close();
    }
  });

  test('renditions: source by default, setQuality switches the clip in place and is recorded', async () => {
    fake.configure({ playerClipDir: clipDir });
    const page = await embeddingPage();
    await page.evaluate(() => window.make('alice', 'width:640px;height:360px'));
    await waitForEvent(page, 'alice', 'PLAYING');
    const listed = await page.evaluate(() => {
      const p = window.__players.alice;
      const before = p.getQuality();
      p.setQuality('nonsense');
      const afterNonsense = p.getQuality();
      p.setQuality('360p30');
      return { qualities: p.getQualities(), before, afterNonsense, after: p.getQuality() };
    });
    assert.deepEqual(
      listed.qualities.map((q) => [q.group, q.height, q.framerate, q.isDefault]),
      RENDITIONS.map((r) => [r.group, r.height, r.fps, r.group === 'chunked']),
    );
    assert.deepEqual([listed.before, listed.afterNonsense, listed.after], ['chunked', 'chunked', '360p30']);
    // The frame plays the asked rendition's clip, without loading the frame again.
    let report;
    for (let after = 0; report?.quality !== '360p30' || !(report.totalFrames > 0); ) {
      const entry = await fake.waitForRequest({ method: 'PUT', path: '/embed/playback' }, { after, timeoutMs: 10000 });
      after = entry.seq;
      report = entry.body;
    }
    assert.equal(report.fps, 30);
    assert.equal(fake.requests({ path: '/embed/player', query: { channel: 'alice' } }).length, 1);
    assert.ok(fake.requests({ path: '/embed/clip/360p30/video.mp4' }).length >= 1);
    await fake.waitForRequest({ method: 'POST', path: '/embed/report', body: { event: 'setQuality' } });
    const [record] = fake.listPlayers().filter((p) => p.channel === 'alice');
    assert.equal(record.quality, '360p30');
    assert.equal(record.events.filter((e) => e === 'setQuality').length, 1);
    await page.close();
  });

  test('destroy exists only when the setting says so', async () => {
    for (const hasDestroy of [true, false]) {
      fake.configure({ playerHasDestroy: hasDestroy });
      const page = await embeddingPage();
      const found = await page.evaluate(() => typeof window.make('p', 'width:400px;height:300px').destroy);
      assert.equal(found, hasDestroy ? 'function' : 'undefined');
      await page.close();
    }
  });

  test("each channel's latency shows in its players' stats, and a control call changes it at once", async () => {
    fake.setPlayerLatency({ channel: 'Bob', seconds: 6 });
    const page = await embeddingPage();
    await page.evaluate(() => ['alice', 'bob'].forEach((id) => window.make(id, 'width:640px;height:360px')));
    await Promise.all(['alice', 'bob'].map((id) => waitForEvent(page, id, 'READY')));
    const latency = (id) => page.evaluate((name) => window.__players[name].getPlaybackStats().hlsLatencyBroadcaster, id);
    const until = (id, expected) =>
      page.waitForFunction(([name, v]) => window.__players[name].getPlaybackStats().hlsLatencyBroadcaster === v, [id, expected]);
    await until('bob', 6);
    assert.equal(await latency('alice'), 0);
    assert.throws(() => fake.setPlayerLatency({ channel: 'alice' }), /seconds/);
    fake.setPlayerLatency({ channel: 'alice', seconds: 2.5 });
    await until('alice', 2.5);
    assert.equal(await latency('bob'), 6);
    await page.close();
  });
});

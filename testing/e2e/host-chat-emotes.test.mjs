// The emote services, cheers and GIFs in the real host: a panel shows a 7TV, a BetterTTV and a FrankerFaceZ emote of
// the channel, an overlay over the emote before it, a cheer as its tier's image with the amount in the tier's colour
// and a GIF; each service switched off in the settings turns its codes back into text, and on again into images;
// Tab in the send form completes a channel emote.
import assert from 'node:assert/strict';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { addChannelBySearch, findElement as element, signInThroughBridge, useHostJourneyWorld } from '../harness/hostJourney.mjs';
import { VIEWER, until } from '../world/index.mjs';

const AURORA = { id: '2001', login: 'aurora', display_name: 'Aurora' };
const FOX = { id: '3001', login: 'pixelfox', display_name: 'PixelFox', color: '#FF4500' };
const SHOTS = process.env.TESSELLON_TEST_OUTPUT ?? mkdtempSync(join(process.env.TMPDIR ?? '/tmp', 'tessellon-shots-'));
const TAB = '\uE004';

const world = useHostJourneyWorld({
  seed: {
    users: [VIEWER, AURORA, FOX],
    channels: [{ broadcaster_id: AURORA.id, is_live: true, viewer_count: 1200, game_name: 'Celeste' }],
  },
});

const panel = `document.querySelector('.stream-tile .chat-panel')`;
const firstLine = `${panel}.querySelector('.chat-line')`;
// Each image of the first line: its text alternative, whether it sits in an overlay stack, and whether it loaded.
const images = `[...${firstLine}.querySelectorAll('img')].map((i) => [i.alt, i.closest('.chat-line__emote-stack') !== null, i.complete && i.naturalWidth > 0])`;

test("the services' emotes, an overlay, a cheer and a GIF on screen; each service switched off and on; Tab completes", async () => {
  const session = await world.driver.newSession();
  const { fake } = world;
  try {
    fake.seedEmoteServices({
      channels: {
        [AURORA.id]: {
          seventv: [{ id: '01CATJAM', code: 'catJAM', animated: true, width: 56 }],
          bttv: [{ id: '5f1b0186cf6d2144653d2970', code: 'monkaS' }],
          ffz: [{ id: '128054', code: 'OMEGALUL' }],
        },
      },
    });
    await signInThroughBridge(session, fake, { userId: VIEWER.id });
    await addChannelBySearch(session, AURORA, 1);
    await session.waitFor(`${panel}.textContent.includes('Waiting for messages...')`, { what: 'the connected, empty panel' });
    await until(() => ['/7tv/v3/users/twitch/2001', '/bttv/3/cached/users/twitch/2001', '/ffz/v1/room/id/2001', '/helix/bits/cheermotes'].every((path) => fake.requests({ path }).length === 1), "the channel's sets and cheermotes asked for once each", { everyMs: 100 });

    fake.injectChatMessage({ broadcaster_user_id: AURORA.id, chatter_user_id: FOX.id, text: 'catJAM RainTime monkaS OMEGALUL Cheer100 hi' });
    fake.injectChatMessage({
      broadcaster_user_id: AURORA.id,
      chatter_user_id: FOX.id,
      text: '[Y A Y Yes GIF]',
      fragments: [{ type: 'gif', text: '[Y A Y Yes GIF]', gif: { id: 'g1', url: `${fake.url}/gifs/g1/giphy.gif` } }],
    });
    await session.waitFor(`${images}.length === 5 && ${images}.every(([, , loaded]) => loaded)`, { what: 'the emote and cheer images, loaded' });
    assert.deepEqual(await session.execute(`return ${images}.map(([alt, stacked]) => [alt, stacked])`), [
      ['catJAM', true],
      [' RainTime', true],
      ['monkaS', false],
      ['OMEGALUL', false],
      ['Cheer', false],
    ]);
    // The overlay covers the emote before it; the 7TV emote is as wide as its files say (56 x 28 at 1x, 24 px high here).
    const [base, overlay] = await session.execute(`return [...${firstLine}.querySelectorAll('.chat-line__emote-stack img')].map((i) => { const r = i.getBoundingClientRect(); return [Math.round(r.x + r.width / 2), Math.round(r.y + r.height / 2), Math.round(r.width), Math.round(r.height)]; })`);
    assert.deepEqual(overlay.slice(0, 2), base.slice(0, 2));
    assert.deepEqual(base.slice(2), [48, 24]);
    assert.deepEqual(
      await session.execute(`const a = ${firstLine}.querySelector('.chat-line__cheer-amount'); return [a.textContent, getComputedStyle(a).color]`),
      ['100', 'rgb(156, 62, 232)'],
    );
    // A line of emotes is as tall as a line of text.
    assert.equal(await session.execute(`return ${firstLine}.getBoundingClientRect().height`), 28);
    await session.waitFor(`(() => { const g = ${panel}.querySelector('img.chat-line__gif'); return g && g.complete && g.naturalWidth > 0 && g.alt === '[Y A Y Yes GIF]'; })()`, { what: 'the GIF, loaded' });
    await session.nextFrames();
    const tile = await element(session, '.stream-tile');
    writeFileSync(join(SHOTS, 'chat-emote-services.png'), Buffer.from(await session.cmd('GET', `/element/${tile}/screenshot`), 'base64'));

    // Each service off in the settings: its code is text at once; on again: its image is back.
    const settings = await element(session, 'button[title="Settings"]');
    await session.cmd('POST', `/element/${settings}/click`, {});
    await session.waitFor(`document.querySelector('[role="dialog"][aria-label="Settings"]') !== null`, { what: 'the settings view' });
    const alts = `${images}.map(([alt]) => alt.trim())`;
    for (const [name, code] of [['7TV', 'catJAM'], ['BetterTTV', 'monkaS'], ['FrankerFaceZ', 'OMEGALUL']]) {
      const toggle = await element(session, `[role="group"][aria-label="Emote services"] .settings-view__switch:nth-of-type(${['7TV', 'BetterTTV', 'FrankerFaceZ'].indexOf(name) + 1}) input`);
      await session.cmd('POST', `/element/${toggle}/click`, {});
      await session.waitFor(`!${alts}.includes('${code}') && ${firstLine}.textContent.includes('${code}')`, { what: `${name} switched off` });
      await session.cmd('POST', `/element/${toggle}/click`, {});
      await session.waitFor(`${alts}.includes('${code}')`, { what: `${name} switched on again` });
    }
    // The services were not asked again: what loaded stays for the session.
    assert.equal(fake.requests({ path: '/7tv/v3/users/twitch/2001' }).length, 1);
    assert.equal(await session.execute(`return localStorage.getItem('tessellon_emote_services_off')`), '[]');

    // Tab completes a channel emote in the send form.
    const input = await element(session, '.stream-tile .chat-send__input');
    await session.cmd('POST', `/element/${input}/value`, { text: `so OMEG${TAB}` });
    assert.equal(await session.execute(`return ${panel}.querySelector('.chat-send__input').value`), 'so OMEGALUL ');
  } finally {
    await session.close();
  }
});

// The grid's keys and the emote picker in the real host at the smallest window with nine tiles: real key and
// pointer input through the engine.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { addChannelBySearch, signInThroughBridge, useHostJourneyWorld } from '../harness/hostJourney.mjs';
import { VIEWER, NINE_NAMES, channelsNamed } from '../world/index.mjs';

const CHANNELS = channelsNamed(NINE_NAMES);

const world = useHostJourneyWorld({
  seed: {
    users: [VIEWER, ...CHANNELS],
    channels: CHANNELS.map((c, i) => ({ broadcaster_id: c.id, is_live: true, viewer_count: 100 * (i + 1) })),
  },
});

const press = (session, key) =>
  session.cmd('POST', '/actions', {
    actions: [{ type: 'key', id: 'keyboard', actions: [{ type: 'keyDown', value: key }, { type: 'keyUp', value: key }] }],
  });
const clickAt = (session, { x, y }) =>
  session.cmd('POST', '/actions', {
    actions: [
      {
        type: 'pointer',
        id: 'mouse',
        parameters: { pointerType: 'mouse' },
        actions: [
          { type: 'pointerMove', origin: 'viewport', x, y, duration: 0 },
          { type: 'pointerDown', button: 0 },
          { type: 'pointerUp', button: 0 },
        ],
      },
    ],
  });

const ACTIVE = `document.querySelector('.stream-tile--active .stream-tile__name')?.textContent`;
const FILLING = `document.querySelector('.sortable-tile--filling .stream-tile__name')?.textContent ?? null`;
const tileOf = (name) => `[...document.querySelectorAll('.sortable-tile')].find((t) => t.querySelector('.stream-tile__name').textContent === ${JSON.stringify(name)})`;
const PICKER = `document.querySelector('[role="dialog"][aria-label="Emotes"]')`;
const centreOf = (session, element) =>
  session.execute(`const box = ${element}.getBoundingClientRect();
    return { x: Math.round(box.left + box.width / 2), y: Math.round(box.top + box.height / 2) };`);
/** A narrow tile's chat is folded behind its "Chat" button: the chat, and its emote button, are used opened. */
async function openChat(session, name) {
  const toggle = `${tileOf(name)}.querySelector('.stream-tile__chat-toggle[aria-pressed="false"]')`;
  if (!(await session.execute(`return Boolean(${toggle})`))) return;
  await clickAt(session, await centreOf(session, toggle));
  await session.waitFor(`Boolean(${tileOf(name)}.querySelector('.stream-tile--chat-open'))`, { what: `${name}'s chat opened` });
}
/** Where the picker is and whether its title and close button are what the user sees there. */
const PICKER_SEEN = `(() => {
  const dialog = ${PICKER};
  const box = dialog.getBoundingClientRect();
  const onTop = (element) => {
    const at = element.getBoundingClientRect();
    return dialog.contains(document.elementFromPoint(at.left + at.width / 2, at.top + at.height / 2));
  };
  return JSON.stringify({
    inside: box.left >= 0 && box.top >= 0 && box.right <= innerWidth && box.bottom <= innerHeight,
    title: onTop(dialog.querySelector('h3')),
    close: onTop(dialog.querySelector('[aria-label="Close"]')),
  });
})()`;

test('in the smallest window with nine tiles the keys pick and fill, and the picker fits and closes', async () => {
  const session = await world.driver.newSession();
  try {
    await session.cmd('POST', '/window/rect', { width: 800, height: 600 });
    await signInThroughBridge(session, world.fake);
    for (const [i, channel] of CHANNELS.entries()) await addChannelBySearch(session, channel, i + 1, { tiles: '.sortable-tile' });
    await session.waitFor(`innerWidth <= 800`, { what: 'the small window' });

    // Away from the search field, onto the grid's padding.
    const gridCorner = await session.execute(`const box = document.querySelector('.stream-grid').getBoundingClientRect();
      return { x: Math.round(box.left + 4), y: Math.round(box.top + 4) };`);
    await clickAt(session, gridCorner);
    await press(session, '5');
    await session.waitFor(`${ACTIVE} === 'Ember'`, { what: 'key 5 to make Ember active' });
    await press(session, 'f');
    await session.waitFor(`${FILLING} === 'Ember'`, { what: 'F to let Ember fill the grid' });
    await press(session, '\uE00C'); // Escape
    await session.waitFor(`${FILLING} === null`, { what: 'Escape to give the grid back' });

    // Nine tiles in the smallest window have no room for a chat column beside the player.
    assert.equal(await session.execute(`return document.querySelectorAll('.stream-tile--chat-folded').length`), 9, 'every chat folded');
    for (const name of ['Amber', 'Cedar', 'Ember', 'Grove']) {
      await openChat(session, name);
      await session.waitFor(`!${tileOf(name)}.querySelector('input[aria-label="Message"]').disabled`, { what: `${name}'s chat` });
      const button = await centreOf(session, `${tileOf(name)}.querySelector('[title="Emotes"]')`);
      await clickAt(session, button);
      await session.waitFor(`Boolean(${PICKER})`, { what: `${name}'s picker` });
      assert.deepEqual(JSON.parse(await session.execute(`return ${PICKER_SEEN}`)), { inside: true, title: true, close: true }, `the picker of ${name}`);
      await press(session, '\uE00C');
      await session.waitFor(`!${PICKER}`, { what: 'Escape to close the picker' });
      assert.equal(await session.execute(`return document.activeElement === ${tileOf(name)}.querySelector('input[aria-label="Message"]')`), true);
    }

    // Over a tile that fills the grid, Escape closes the picker first and only the next one ends the fill.
    await clickAt(session, gridCorner);
    await press(session, 'f');
    await session.waitFor(`${FILLING} === 'Ember'`, { what: 'Ember filling again' });
    const filledButton = await centreOf(session, `${tileOf('Ember')}.querySelector('[title="Emotes"]')`);
    await clickAt(session, filledButton);
    await session.waitFor(`Boolean(${PICKER})`, { what: 'the picker over the filling tile' });
    await press(session, '\uE00C');
    await session.waitFor(`!${PICKER}`, { what: 'Escape to close that picker' });
    assert.equal(await session.execute(`return ${FILLING}`), 'Ember', 'that Escape closed the picker only');
    await clickAt(session, gridCorner);
    await press(session, '\uE00C');
    await session.waitFor(`${FILLING} === null`, { what: 'the next Escape to end the fill' });

    await openChat(session, 'Ember');
    await clickAt(session, await centreOf(session, `${tileOf('Ember')}.querySelector('[title="Emotes"]')`));
    await session.waitFor(`Boolean(${PICKER})`, { what: 'the picker again' });
    await clickAt(session, gridCorner);
    await session.waitFor(`!${PICKER}`, { what: 'a press outside to close the picker' });
    assert.equal(await session.execute(`return document.activeElement === ${tileOf('Ember')}.querySelector('input[aria-label="Message"]')`), true);
  } finally {
    await session.close();
  }
});

// The document carries the first screen itself: it shows before the script module has run, and the module takes it
// over without moving or replacing anything. Whether a sign-in is stored is not known then, so it offers no sign-in
// button; with nothing stored, the button comes exactly where the screen kept its room. Headless Chromium, with the
// module's download held back.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { createHostBridge } from '../harness/browser.mjs';
import { useWorld } from '../world/index.mjs';

const world = useWorld({ fake: false, browser: true });

const boxes = (page, selectors) =>
  page.evaluate((list) => list.map((s) => document.querySelector(s)?.getBoundingClientRect().toJSON() ?? null), selectors);

test('the first screen shows before the module runs, offers no sign-in button, and nothing moves when it comes', async () => {
  const context = await world.browser.newContext({ viewport: { width: 1400, height: 900 } });
  await createHostBridge().install(context);
  const page = await context.newPage();
  let releaseModule;
  let moduleRequested;
  const moduleHeld = new Promise((resolve) => (moduleRequested = resolve));
  await page.route(/\/assets\/index-[^/]*\.js$/, (route) => {
    releaseModule = () => route.continue();
    moduleRequested();
  });

  await page.goto(world.site.url, { waitUntil: 'commit' });
  await moduleHeld;
  await page.getByRole('heading', { name: 'Tessellon' }).waitFor({ state: 'visible' });
  const hydrated = () =>
    page.evaluate(() => Object.keys(document.getElementById('root')).some((k) => k.startsWith('__reactContainer')));
  assert.equal(await hydrated(), false, 'the module must still be held back');
  assert.equal(await page.getByRole('button').count(), 0, 'no button before the stored sign-in is known');
  assert.equal(await page.getByText('Login with Twitch').isVisible(), false);
  const [title, tagline, room] = await boxes(page, ['h1', '.login-screen__tagline', '.login-screen__stand-in .login-screen__login']);
  assert.ok(title && tagline && room, 'the heading, the tagline and the room of the button are in the document');
  await page.evaluate(() => {
    document.querySelector('h1').dataset.beforeModule = 'yes';
  });

  releaseModule();
  // Nothing is stored: once the page has asked, the sign-in button comes.
  await page.getByRole('button', { name: 'Login with Twitch' }).waitFor({ state: 'visible' });
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));

  assert.deepEqual(await boxes(page, ['h1', '.login-screen__tagline', '.login-screen__login']), [title, tagline, room]);
  // The same node, not a new one drawn over it.
  assert.equal(await page.locator('h1').getAttribute('data-before-module'), 'yes');
  await context.close();
});

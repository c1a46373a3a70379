// The document carries the sign-in screen itself: it shows before the script module has run, and the module takes
// it over without moving or replacing anything. Headless Chromium, with the module's download held back.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { createHostBridge, launchBrowser, servePage } from '../harness/browser.mjs';

const DIST = process.env.TESSELLON_PAGE_DIST;
const SELECTORS = ['h1', '.login-screen__tagline', '.login-screen__login', '.login-screen__note'];

let site;
let browser;

before(async () => {
  site = await servePage(DIST);
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await site?.close();
});

const boxes = (page) =>
  page.evaluate((selectors) => selectors.map((s) => document.querySelector(s)?.getBoundingClientRect().toJSON()), SELECTORS);

test('the sign-in screen shows before the module runs, and hydration keeps its nodes where they were', async () => {
  const context = await browser.newContext({ viewport: { width: 1400, height: 900 } });
  await createHostBridge().install(context);
  const page = await context.newPage();
  let releaseModule;
  let moduleRequested;
  const moduleHeld = new Promise((resolve) => (moduleRequested = resolve));
  await page.route(/\/assets\/index-[^/]*\.js$/, (route) => {
    releaseModule = () => route.continue();
    moduleRequested();
  });

  await page.goto(site.url, { waitUntil: 'commit' });
  await moduleHeld;
  await page.getByRole('heading', { name: 'Tessellon' }).waitFor({ state: 'visible' });
  await page.getByRole('button', { name: 'Login with Twitch' }).waitFor({ state: 'visible' });
  const hydrated = () =>
    page.evaluate(() => Object.keys(document.getElementById('root')).some((k) => k.startsWith('__reactContainer')));
  assert.equal(await hydrated(), false, 'the module must still be held back');
  const before = await boxes(page);
  assert.ok(before.every(Boolean), 'every element of the idle block is in the document');
  await page.evaluate(() => {
    document.querySelector('.login-screen__login').dataset.beforeModule = 'yes';
  });

  releaseModule();
  await page.waitForFunction(() =>
    Object.keys(document.getElementById('root')).some((k) => k.startsWith('__reactContainer')),
  );
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));

  assert.deepEqual(await boxes(page), before);
  // The same node, not a new one drawn over it.
  assert.equal(await page.locator('.login-screen__login').getAttribute('data-before-module'), 'yes');
  await context.close();
});

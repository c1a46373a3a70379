import { readFileSync } from 'node:fs';
import { createServer } from 'vite';
import type { Plugin } from 'vite';
import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';

// Twitch's and the emote services' endpoints are compiled in; the host's CMake cache passes them through the environment.
// An unset or empty variable means the service's real host.
const twitchDefaults = {
  TWITCH_CLIENT_ID: '',
  TWITCH_ID_BASE: 'https://id.twitch.tv',
  TWITCH_API_BASE: 'https://api.twitch.tv',
  TWITCH_EVENTSUB_URL: 'wss://eventsub.wss.twitch.tv/ws',
  TWITCH_PLAYER_BASE: 'https://player.twitch.tv',
  TWITCH_IMAGE_BASE: 'https://static-cdn.jtvnw.net',
  // The emote services, compiled in the same way.
  SEVENTV_API_BASE: 'https://7tv.io/v3',
  SEVENTV_IMAGE_BASE: 'https://cdn.7tv.app',
  BTTV_API_BASE: 'https://api.betterttv.net/3',
  BTTV_IMAGE_BASE: 'https://cdn.betterttv.net',
  FFZ_API_BASE: 'https://api.frankerfacez.com/v1',
  FFZ_IMAGE_BASE: 'https://cdn.frankerfacez.com',
};

function twitchSetting(name: keyof typeof twitchDefaults): string {
  const value = process.env[name]?.trim();
  const chosen = value ? value : twitchDefaults[name];
  // Bases are joined with absolute paths, so a trailing slash would double up.
  return name === 'TWITCH_CLIENT_ID' ? chosen : chosen.replace(/\/+$/, '');
}

// Where the page and its player frames are served from: the host's page server and its second listener.
const originDefaults = {
  TESSELLON_PAGE_ORIGIN: 'http://localhost:1420',
  TESSELLON_PLAYER_FRAME_ORIGIN: 'http://localhost:1421',
};

function originSetting(name: keyof typeof originDefaults): string {
  return process.env[name]?.trim() || originDefaults[name];
}

// Compiled in as import.meta.env.TWITCH_* and TESSELLON_*_ORIGIN, each replaced by its text at build time.
const twitchDefines = Object.fromEntries([
  ...(Object.keys(twitchDefaults) as (keyof typeof twitchDefaults)[]).map((name) => [
    `import.meta.env.${name}`,
    JSON.stringify(twitchSetting(name)),
  ]),
  ...(Object.keys(originDefaults) as (keyof typeof originDefaults)[]).map((name) => [
    `import.meta.env.${name}`,
    JSON.stringify(originSetting(name)),
  ]),
]);

/**
 * Puts the page's content security policy into its document as a meta element, for the first document, which the
 * host serves from its private scheme. The policy text comes from the build, in the file named by
 * TESSELLON_PAGE_POLICY_META_FILE; without it (a build outside CMake) the document carries none and relies on the page
 * server's header.
 */
function contentPolicyMeta(): Plugin {
  return {
    name: 'tessellon-content-policy',
    apply: 'build',
    transformIndexHtml(html) {
      const file = process.env.TESSELLON_PAGE_POLICY_META_FILE?.trim();
      const policy = file ? readFileSync(file, 'utf8').trim() : '';
      if (!policy) return html;
      return {
        html,
        tags: [
          { tag: 'meta', attrs: { 'http-equiv': 'Content-Security-Policy', content: policy }, injectTo: 'head-prepend' },
        ],
      };
    },
  };
}

/**
 * Puts the markup of the first screen (the sign-in screen while the stored sign-in is checked) into index.html,
 * rendered from the page's own components, so that it paints before the script module has run; the module then
 * hydrates it.
 */
function firstScreenMarkup(): Plugin {
  return {
    name: 'tessellon-first-screen',
    apply: 'build',
    transformIndexHtml: {
      order: 'pre',
      async handler(html) {
        const renderer = await createServer({
          configFile: false,
          logLevel: 'silent',
          define: twitchDefines,
          server: { middlewareMode: true, hmr: false, watch: null },
          appType: 'custom',
        });
        try {
          const { renderFirstScreen } = await renderer.ssrLoadModule('/src/firstScreen.tsx');
          const mount = '<div id="root"></div>';
          if (!html.includes(mount)) throw new Error('index.html has no empty #root to fill');
          return html.replace(mount, `<div id="root">${renderFirstScreen()}</div>`);
        } finally {
          await renderer.close();
        }
      },
    },
  };
}

// `vite build --mode player-frame` builds the player frames' own document (grid/player/frame), served by the
// host's second listener; every other build is the page.
export default defineConfig(({ mode }) => ({
  ...(mode === 'player-frame'
    ? { root: 'grid/player/frame', publicDir: false as const, plugins: [] }
    : { plugins: [react(), firstScreenMarkup(), contentPolicyMeta()] }),
  define: twitchDefines,
  build: {
    // The web view supports module preloading natively.
    modulePreload: { polyfill: false },
    // Keep the icons as files of their own rather than data URLs.
    assetsInlineLimit: 0,
  },
  test: {
    environment: 'jsdom',
    include: ['{src,shell,grid,chat,test}/**/*.test.{ts,tsx}'],
    restoreMocks: true,
    setupFiles: ['test/setup.ts'],
    // Heavy cases (hundreds of rows in jsdom) outgrow the 5 s default when the machine is busy with other tests.
    testTimeout: 30_000,
    unstubGlobals: true,
  },
}));

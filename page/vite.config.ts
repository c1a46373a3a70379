import { createServer } from 'vite';
import type { Plugin } from 'vite';
import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';

// Twitch endpoints are compiled in; the host's CMake cache passes them through the environment.
// An unset or empty variable means Twitch's real host.
const twitchDefaults = {
  TWITCH_CLIENT_ID: '',
  TWITCH_ID_BASE: 'https://id.twitch.tv',
  TWITCH_API_BASE: 'https://api.twitch.tv',
  TWITCH_EVENTSUB_URL: 'wss://eventsub.wss.twitch.tv/ws',
  TWITCH_PLAYER_BASE: 'https://player.twitch.tv',
  TWITCH_IMAGE_BASE: 'https://static-cdn.jtvnw.net',
};

function twitchSetting(name: keyof typeof twitchDefaults): string {
  const value = process.env[name]?.trim();
  const chosen = value ? value : twitchDefaults[name];
  // Bases are joined with absolute paths, so a trailing slash would double up.
  return name === 'TWITCH_CLIENT_ID' ? chosen : chosen.replace(/\/+$/, '');
}

// Compiled in as import.meta.env.TWITCH_*, each replaced by its text at build time.
const twitchDefines = Object.fromEntries(
  (Object.keys(twitchDefaults) as (keyof typeof twitchDefaults)[]).map((name) => [
    `import.meta.env.${name}`,
    JSON.stringify(twitchSetting(name)),
  ]),
);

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

export default defineConfig({
  plugins: [react(), firstScreenMarkup()],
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
});

import js from '@eslint/js';
import { defineConfig } from 'eslint/config';
import { createTypeScriptImportResolver } from 'eslint-import-resolver-typescript';
import importX from 'eslint-plugin-import-x';
import reactHooks from 'eslint-plugin-react-hooks';
import tseslint from 'typescript-eslint';

// The page's floors; a folder imports only the ones below it:
//   src (the composition root) > grid > chat > shell's top (views > header) > shell's bottom (auth > twitch >
//   host, ui, async; settings). test/ holds the unit tests' helpers, which only tests import.
const SHELL_TOP = ['./shell/views', './shell/header'];
const SHELL_BOTTOM = ['./shell/auth', './shell/twitch', './shell/host', './shell/ui', './shell/async', './shell/settings'];

const zone = (target, from, message, except) => ({ target, from, message, ...(except && { except }) });
const floors = (chatExcept) => [
  zone('./shell', ['./grid', './src'], 'shell is the floor grid and chat stand on: src hands it their pieces'),
  zone('./shell', './chat', 'shell is the floor grid and chat stand on: src hands it their pieces', chatExcept),
  zone('./chat', ['./grid', './src'], 'the grid places chat, not the other way round'),
  zone('./grid', './src', 'src composes the page; nothing imports it'),
  zone(SHELL_BOTTOM, SHELL_TOP, "shell's bottom (auth, twitch, host, ui, async) is below its views and header"),
  zone('./shell/header', './shell/views', 'the views hold the header, not the other way round'),
  zone(['./shell/twitch', './shell/host', './shell/ui', './shell/async', './shell/settings'], './shell/auth', 'the session stands on twitch and host'),
  zone(['./shell/host', './shell/ui', './shell/async'], './shell/twitch', 'twitch stands on host, ui and async'),
];
const TEST_HELPERS = zone(['./src', './shell', './grid', './chat'], './test', "test/ holds the unit tests' helpers");
const TESTS = ['**/*.test.ts', '**/*.test.tsx'];
const restricted = (zones) => ['error', { basePath: import.meta.dirname, zones }];

export default defineConfig(
  { ignores: ['dist/', 'node_modules/'] },
  js.configs.recommended,
  tseslint.configs.recommended,
  reactHooks.configs.flat.recommended,
  {
    files: ['**/*.{ts,tsx}'],
    plugins: { 'import-x': importX },
    settings: {
      'import-x/extensions': ['.ts', '.tsx'],
      'import-x/parsers': { '@typescript-eslint/parser': ['.ts', '.tsx'] },
      'import-x/resolver-next': [createTypeScriptImportResolver({ project: './tsconfig.app.json' })],
    },
    rules: {
      'import-x/no-cycle': 'error',
      // A leading underscore marks a parameter kept for its place; a rest sibling is how a field is left out.
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_', ignoreRestSiblings: true }],
      'import-x/no-restricted-paths': restricted([...floors(), TEST_HELPERS]),
      // Effects here start a load and show its spinner at once, or drop an overlay when the sound leaves: state that
      // follows an outside change, which is what effects are for.
      'react-hooks/set-state-in-effect': 'off',
    },
  },
  {
    files: TESTS,
    rules: {
      'import-x/no-restricted-paths': restricted(floors()),
      // Test probes hand a hook's current value to the test through a variable of the test file.
      'react-hooks/globals': 'off',
    },
  },
  {
    // The follower works on the boxes its caller hands in as refs; the compiler's analysis takes them for props.
    files: ['chat/panel/useFollowNewest.ts'],
    rules: { 'react-hooks/immutability': 'off', 'react-hooks/preserve-manual-memoization': 'off' },
  },
);

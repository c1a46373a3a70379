import { act } from '@testing-library/react';
import { hydrateRoot } from 'react-dom/client';
import { expect, it, vi } from 'vitest';
import { App } from './App';
import { renderFirstScreen } from './firstScreen';
// The sign-in screen fetches the signed-in view as soon as it is up: loaded here so that the fetch resolves from
// the module cache before the test ends.
import './MainScreen';

// The stored sign-in is still being looked up when the page takes the markup over.
vi.mock('../shell/host/invokeCommand', () => ({ invokeCommand: () => new Promise(() => {}) }));

it('the markup built into the document is what the page renders first, so hydration keeps every node', async () => {
  const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
  const root = document.createElement('div');
  root.innerHTML = renderFirstScreen();
  document.body.append(root);
  const nodesBefore = [...root.querySelectorAll('*')];
  const recoverable = vi.fn();

  await act(async () => {
    hydrateRoot(root, <App />, { onRecoverableError: recoverable });
  });

  expect(root.querySelector('h1')?.textContent).toBe('Tessellon');
  // Whether tokens are stored is not known yet: the document offers no sign-in button.
  expect(root.querySelector('button')).toBeNull();
  expect([...root.querySelectorAll('*')]).toEqual(nodesBefore);
  expect(recoverable).not.toHaveBeenCalled();
  expect(errors).not.toHaveBeenCalled();
});

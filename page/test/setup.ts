import { afterEach } from 'vitest';
import { configure } from '@testing-library/react';
import { AWAIT_TIMEOUT_MS } from './waits';

configure({ asyncUtilTimeout: AWAIT_TIMEOUT_MS });

// The grid saves itself in Web Storage; each test starts from a page that has saved nothing.
afterEach(() => window.localStorage.clear());

// jsdom lays nothing out, so it has no ResizeObserver; views that observe sizes get one that never reports.
if (!('ResizeObserver' in globalThis)) {
  globalThis.ResizeObserver = class {
    observe() {}
    unobserve() {}
    disconnect() {}
  };
}

import { lazy } from 'react';
import type { ComponentType } from 'react';

/** A view whose code is a chunk of its own, fetched when asked for. */
export interface OnDemandView {
  /** Starts fetching the code, so that a later `component()` finds it loaded. */
  preload(): void;
  /** The view once its code has loaded, else a lazy stand-in that suspends until it has. */
  component(): ComponentType;
}

export function onDemandView(load: () => Promise<ComponentType>): OnDemandView {
  let loaded: ComponentType | null = null;
  const fetch = () =>
    load().then((view) => {
      loaded = view;
      return { default: view };
    });
  const Lazy = lazy(fetch);
  return {
    preload: () => void fetch(),
    component: () => loaded ?? Lazy,
  };
}

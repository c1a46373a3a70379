/**
 * Who listens to one stored setting: told when this page changes it (`notify`) and when another document of the
 * page's origin does (the storage event). `subscribe` has the shape an external store needs.
 */
export function storedSettingListeners() {
  const listeners = new Set<() => void>();
  return {
    subscribe(listener: () => void): () => void {
      listeners.add(listener);
      window.addEventListener('storage', listener);
      return () => {
        listeners.delete(listener);
        window.removeEventListener('storage', listener);
      };
    },
    notify(): void {
      for (const listener of listeners) listener();
    },
  };
}

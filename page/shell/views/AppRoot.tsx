import { Suspense, lazy, useEffect, useRef } from 'react';
import type { ComponentType } from 'react';
import { LoginScreen } from '../auth/LoginScreen';
import { useAuth } from '../auth/useAuth';

// The signed-in view (grid, players, chat) is a chunk of its own, so that the sign-in screen starts without it.
let loadedMainView: ComponentType | null = null;
function loadMainView() {
  return import('./MainView').then(({ MainView }) => {
    loadedMainView = MainView;
    return { default: MainView };
  });
}
const LazyMainView = lazy(loadMainView);

/** Shows the main view while signed in, else the sign-in screen. */
export function AppRoot() {
  const { isAuthenticated } = useAuth();
  // Fetched as soon as the first screen is up, so that a sign-in finds it loaded and shows no empty frame.
  useEffect(() => void loadMainView(), []);
  // Chosen once per sign-in: switching from the lazy wrapper to the loaded view on a later render (a renewed token)
  // would build the whole main view again and reload every player.
  const signedInView = useRef<ComponentType | null>(null);
  if (!isAuthenticated) {
    signedInView.current = null;
    return <LoginScreen />;
  }
  signedInView.current ??= loadedMainView ?? LazyMainView;
  const MainView = signedInView.current;
  return (
    <Suspense fallback={null}>
      <MainView />
    </Suspense>
  );
}

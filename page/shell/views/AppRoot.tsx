import { Suspense, lazy, useEffect } from 'react';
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
  if (!isAuthenticated) return <LoginScreen />;
  const MainView = loadedMainView ?? LazyMainView;
  return (
    <Suspense fallback={null}>
      <MainView />
    </Suspense>
  );
}

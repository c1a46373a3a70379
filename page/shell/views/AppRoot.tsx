import { Suspense, useEffect, useState } from 'react';
import type { ComponentType } from 'react';
import { LoginScreen } from '../auth/LoginScreen';
import { useAuth } from '../auth/useAuth';
import type { OnDemandView } from './onDemandView';

export interface AppRootProps {
  /** The signed-in view (grid, players, chat), a chunk of its own so that the sign-in screen starts without it. */
  signedInView: OnDemandView;
}

/** Shows the signed-in view while signed in, else the sign-in screen. */
export function AppRoot({ signedInView }: AppRootProps) {
  const { isAuthenticated } = useAuth();
  // Fetched as soon as the first screen is up, so that a sign-in finds it loaded and shows no empty frame.
  useEffect(() => signedInView.preload(), [signedInView]);
  // Chosen once per sign-in: switching from the lazy stand-in to the loaded view on a later render (a renewed
  // token) would build the whole signed-in view again and reload every player.
  const [chosen, setChosen] = useState<ComponentType | null>(null);
  if (!isAuthenticated) {
    if (chosen) setChosen(null);
    return <LoginScreen />;
  }
  if (!chosen) {
    setChosen(() => signedInView.component());
    return null;
  }
  const SignedInView = chosen;
  return (
    <Suspense fallback={null}>
      <SignedInView />
    </Suspense>
  );
}

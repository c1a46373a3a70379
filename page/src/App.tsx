import { StrictMode } from 'react';
import { EmoteCataloguePreload } from '../chat/emotes/EmoteCataloguePreload';
import { StreamProvider } from '../grid/state/StreamProvider';
import { AuthProvider } from '../shell/auth/AuthProvider';
import { AppRoot } from '../shell/views/AppRoot';
import { onDemandView } from '../shell/views/onDemandView';

/** The signed-in screen, a chunk of its own: the sign-in screen starts without the grid, players and chat. */
export const mainScreen = onDemandView(() => import('./MainScreen').then(({ MainScreen }) => MainScreen));

/**
 * The page's whole tree. The grid's state sits outside the switch between sign-in and main view, so it outlives
 * sign-out; the emote catalogue starts loading with the session.
 */
export function App() {
  return (
    <StrictMode>
      <AuthProvider>
        <EmoteCataloguePreload />
        <StreamProvider>
          <AppRoot signedInView={mainScreen} />
        </StreamProvider>
      </AuthProvider>
    </StrictMode>
  );
}

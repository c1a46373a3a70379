import { StrictMode } from 'react';
import { StreamProvider } from '../grid/state/StreamProvider';
import { AuthProvider } from '../shell/auth/AuthProvider';
import { AppRoot } from '../shell/views/AppRoot';

/**
 * The page's whole tree. The grid's state sits outside the switch between sign-in and main view, so it outlives
 * sign-out.
 */
export function App() {
  return (
    <StrictMode>
      <AuthProvider>
        <StreamProvider>
          <AppRoot />
        </StreamProvider>
      </AuthProvider>
    </StrictMode>
  );
}

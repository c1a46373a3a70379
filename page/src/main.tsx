import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
// First import: the bridge must be taken off the global before any other script can reach it.
import '../shell/host/invokeCommand';
import { AppRoot } from '../shell/views/AppRoot';
import { AuthProvider } from '../shell/auth/AuthProvider';
import { StreamProvider } from '../grid/state/StreamProvider';
import './index.css';

const root = document.getElementById('root');
if (!root) throw new Error('Mount point #root is missing');

// The grid's state sits outside the switch between sign-in and main view, so it outlives sign-out.
createRoot(root).render(
  <StrictMode>
    <AuthProvider>
      <StreamProvider>
        <AppRoot />
      </StreamProvider>
    </AuthProvider>
  </StrictMode>,
);

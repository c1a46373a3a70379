import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
// First import: the bridge must be taken off the global before any other script can reach it.
import '../shell/invokeCommand';
import { AppRoot } from '../shell/AppRoot';
import { AuthProvider } from '../shell/AuthProvider';
import './index.css';

const root = document.getElementById('root');
if (!root) throw new Error('Mount point #root is missing');

// The grid's StreamProvider goes between AuthProvider and AppRoot, so the grid outlives sign-out.
createRoot(root).render(
  <StrictMode>
    <AuthProvider>
      <AppRoot />
    </AuthProvider>
  </StrictMode>,
);

import { LoginScreen } from '../auth/LoginScreen';
import { MainView } from './MainView';
import { useAuth } from '../auth/useAuth';

/** Shows the main view while signed in, else the sign-in screen. */
export function AppRoot() {
  const { isAuthenticated } = useAuth();
  return isAuthenticated ? <MainView /> : <LoginScreen />;
}

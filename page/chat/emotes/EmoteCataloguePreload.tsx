import { useEffect } from 'react';
import { useAuth } from '../../shell/auth/useAuth';
import { ensureEmoteCatalogue } from './ensureEmoteCatalogue';

/**
 * Starts loading the signed-in user's emote catalogue as soon as there is a session: Twitch hands it out a few
 * emotes a request, so waiting for the first picker would keep the user waiting for seconds. Draws nothing.
 */
export function EmoteCataloguePreload() {
  const { accessToken, user } = useAuth();
  useEffect(() => {
    if (accessToken && user) ensureEmoteCatalogue(accessToken, user.id);
  }, [accessToken, user]);
  return null;
}

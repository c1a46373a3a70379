import { useEffect, useState } from 'react';
import { useAuth } from '../../shell/auth/useAuth';
import { type Cheermotes, loadCheermotes, NO_CHEERMOTES } from './cheermotes';

/** The channel's cheermotes once Get Cheermotes has answered; none until then (cheers show as text). */
export function useCheermotes(broadcasterId: string): Cheermotes {
  const { accessToken } = useAuth();
  const [loaded, setLoaded] = useState({ broadcasterId, cheermotes: NO_CHEERMOTES });
  useEffect(() => {
    if (!accessToken || !broadcasterId) return;
    let current = true;
    void loadCheermotes(accessToken, broadcasterId).then((cheermotes) => {
      if (current) setLoaded({ broadcasterId, cheermotes });
    });
    return () => {
      current = false;
    };
  }, [accessToken, broadcasterId]);
  return loaded.broadcasterId === broadcasterId ? loaded.cheermotes : NO_CHEERMOTES;
}

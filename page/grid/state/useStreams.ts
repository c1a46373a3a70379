import { useContext } from 'react';
import type { StreamContextValue } from './StreamProvider';
import { StreamContext } from './StreamProvider';

export function useStreams(): StreamContextValue {
  const value = useContext(StreamContext);
  if (!value) throw new Error('useStreams must be used within a StreamProvider');
  return value;
}

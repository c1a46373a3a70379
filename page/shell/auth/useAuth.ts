import { useContext } from 'react';
import type { AuthContextValue } from './AuthProvider';
import { AuthContext } from './AuthProvider';

export function useAuth(): AuthContextValue {
  const value = useContext(AuthContext);
  if (!value) throw new Error('useAuth must be used within an AuthProvider');
  return value;
}

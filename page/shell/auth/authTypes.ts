/** The signed-in user: the first `data` item of `/helix/users`, kept whole. */
export interface TwitchUser {
  id: string;
  login?: string;
  display_name: string;
  profile_image_url: string;
  [field: string]: unknown;
}

export interface AuthState {
  isAuthenticated: boolean;
  accessToken: string | null;
  user: TwitchUser | null;
}

export interface DeviceCodeState {
  userCode: string;
  verificationUri: string;
  /** Secret: never shown or logged. */
  deviceCode: string;
  /** Milliseconds since the epoch. */
  expiresAt: number;
  /** Seconds between token requests. */
  interval: number;
}

export const SIGNED_OUT: AuthState = Object.freeze({ isAuthenticated: false, accessToken: null, user: null });

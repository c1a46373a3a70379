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

/** A start with stored tokens that Twitch has not answered: the session keeps trying, and is not signed out. */
export interface ConnectingState {
  /** When the next attempt goes out, in milliseconds since the epoch; null while one is on its way. */
  nextAttemptAt: number | null;
}

export const SIGNED_OUT: AuthState = Object.freeze({ isAuthenticated: false, accessToken: null, user: null });

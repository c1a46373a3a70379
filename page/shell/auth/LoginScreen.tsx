import { Spinner } from '../ui/Spinner';
import { TwitchGlyph } from '../ui/TwitchGlyph';
import { ConnectingBlock } from './ConnectingBlock';
import { DeviceCodeBox, VerificationLink } from './DeviceCodeDetails';
import { useAuth } from './useAuth';
import { useSignInStatus } from './useSignInStatus';
import './LoginScreen.css';

/**
 * The sign-in screen: the sign-in button (with why the last sign-in failed), the device code while Twitch waits
 * for the user, or, while a start with stored tokens waits for Twitch, that it is connecting.
 */
export function LoginScreen() {
  const { login, deviceCodeState, cancelDeviceCodeFlow } = useAuth();
  const { signInProblem, connectingState, signInAgain } = useSignInStatus();

  return (
    <div className="login-screen">
      <div className="login-screen__column">
        <h1 className="login-screen__title">Tessellon</h1>
        <p className="login-screen__tagline">Watch multiple Twitch streams simultaneously with integrated chat</p>

        {deviceCodeState ? (
          <div className="login-screen__pending">
            <p className="login-screen__prompt">Enter this code on Twitch:</p>
            <DeviceCodeBox userCode={deviceCodeState.userCode} />
            <p className="login-screen__hint">
              A browser window should have opened. If not, go to:
              <br />
              <VerificationLink address={deviceCodeState.verificationUri} />
            </p>
            <div className="login-screen__waiting">
              <Spinner className="login-screen__spinner" />
              <span>Waiting for authorization...</span>
            </div>
            <button type="button" className="login-screen__cancel" onClick={cancelDeviceCodeFlow}>
              Cancel
            </button>
          </div>
        ) : connectingState ? (
          <ConnectingBlock state={connectingState} onSignInAgain={signInAgain} />
        ) : (
          <div className="login-screen__idle">
            <button type="button" className="login-screen__login" onClick={login}>
              <TwitchGlyph className="login-screen__glyph" />
              <span>Login with Twitch</span>
            </button>
            {signInProblem && (
              <p className="login-screen__problem" role="alert">
                {signInProblem}
              </p>
            )}
            <p className="login-screen__note">Login to access your subscriptions and followed channels</p>
          </div>
        )}
      </div>
    </div>
  );
}

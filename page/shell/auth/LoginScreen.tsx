import { Spinner } from '../ui/Spinner';
import { TwitchGlyph } from '../ui/TwitchGlyph';
import { useAuth } from './useAuth';
import './LoginScreen.css';

/**
 * The sign-in button and its note; as a stand-in, the same boxes unseen and with no button, holding the block's room
 * while the stored sign-in is checked.
 */
function IdleBlock({ onLogin, standIn = false }: { onLogin?: () => void; standIn?: boolean }) {
  const content = (
    <>
      <TwitchGlyph className="login-screen__glyph" />
      <span>Login with Twitch</span>
    </>
  );
  return (
    <div
      className={standIn ? 'login-screen__idle login-screen__stand-in' : 'login-screen__idle'}
      aria-hidden={standIn || undefined}
    >
      {standIn ? (
        <span className="login-screen__login">{content}</span>
      ) : (
        <button type="button" className="login-screen__login" onClick={onLogin}>
          {content}
        </button>
      )}
      <p className="login-screen__note">Login to access your subscriptions and followed channels</p>
    </div>
  );
}

/**
 * Shown while the stored sign-in is checked, so that a signed-in start never offers the sign-in button. Nothing
 * moves when the button comes, and a check that takes long says what is going on.
 */
function CheckingBlock() {
  return (
    <div className="login-screen__checking" aria-busy="true">
      <IdleBlock standIn />
      <div className="login-screen__connecting" role="status">
        <Spinner className="login-screen__spinner" />
        <span>Connecting to Twitch…</span>
      </div>
    </div>
  );
}

/**
 * The sign-in screen: the sign-in button, or the device code while Twitch waits for the user; while the stored
 * sign-in is checked at start, neither.
 */
export function LoginScreen() {
  const { login, deviceCodeState, cancelDeviceCodeFlow, checkingStoredSignIn } = useAuth();

  return (
    <div className="login-screen">
      <div className="login-screen__column">
        <h1 className="login-screen__title">Tessellon</h1>
        <p className="login-screen__tagline">Watch multiple Twitch streams simultaneously with integrated chat</p>

        {deviceCodeState ? (
          <div className="login-screen__pending">
            <p className="login-screen__prompt">Enter this code on Twitch:</p>
            <div className="login-screen__code-box">
              <code className="login-screen__code">{deviceCodeState.userCode}</code>
            </div>
            <p className="login-screen__hint">
              A browser window should have opened. If not, go to:
              <br />
              <span className="login-screen__uri">{deviceCodeState.verificationUri}</span>
            </p>
            <div className="login-screen__waiting">
              <Spinner className="login-screen__spinner" />
              <span>Waiting for authorization...</span>
            </div>
            <button type="button" className="login-screen__cancel" onClick={cancelDeviceCodeFlow}>
              Cancel
            </button>
          </div>
        ) : checkingStoredSignIn ? (
          <CheckingBlock />
        ) : (
          <IdleBlock onLogin={login} />
        )}
      </div>
    </div>
  );
}

import { DEMO_HELP_URL, DemoLabel } from '../ui/DemoLabel';
import { Spinner } from '../ui/Spinner';
import { TwitchGlyph } from '../ui/TwitchGlyph';
import { ConnectingBlock } from './ConnectingBlock';
import { DeviceCodeBox, VerificationLink } from './DeviceCodeDetails';
import { useAuth } from './useAuth';
import { useSignInStatus } from './useSignInStatus';
import './LoginScreen.css';

/**
 * The sign-in button and its note; as a stand-in, the same boxes unseen and with no button, holding the block's room
 * while the stored sign-in is checked.
 */
function IdleBlock({ onLogin, problem, standIn = false }: { onLogin?: () => void; problem?: string | null; standIn?: boolean }) {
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
      {problem && (
        <p className="login-screen__problem" role="alert">
          {problem}
        </p>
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
      <div className="login-screen__checking-status" role="status">
        <Spinner className="login-screen__spinner" />
        <span>Connecting to Twitch…</span>
      </div>
    </div>
  );
}

/**
 * The sign-in screen: the sign-in button (with why the last sign-in failed), the device code while Twitch waits
 * for the user, or, while a start with stored tokens waits for Twitch, that it is connecting; while the stored
 * sign-in is first checked, no sign-in button.
 */
export function LoginScreen() {
  const { login, deviceCodeState, cancelDeviceCodeFlow, checkingStoredSignIn } = useAuth();
  const { signInProblem, connectingState, signInAgain } = useSignInStatus();

  return (
    <div className="login-screen">
      <div className="login-screen__column">
        <h1 className="login-screen__title">Tessellon</h1>
        <p className="login-screen__tagline">Watch multiple Twitch streams simultaneously with integrated chat</p>
        {DEMO_HELP_URL && <DemoLabel helpUrl={DEMO_HELP_URL} />}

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
        ) : checkingStoredSignIn ? (
          <CheckingBlock />
        ) : (
          <IdleBlock onLogin={login} problem={signInProblem} />
        )}
      </div>
    </div>
  );
}

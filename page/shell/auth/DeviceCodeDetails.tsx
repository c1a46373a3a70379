import { Fragment, useEffect, useState } from 'react';
import { openInBrowserOnClick } from '../host/loadOpener';

/** How long the copy button says what became of its last press. */
export const COPY_FEEDBACK_MS = 2000;

/**
 * An address cut into the parts between which it may wrap: after each slash of its path and before its query's
 * "?" and "&". Each part stays whole, so "device-code" never breaks at its hyphen.
 */
export function addressParts(address: string): string[] {
  return address.split(/(?<=\/)(?=[^/])|(?=[?&])/);
}

/** The user code with its copy button. */
export function DeviceCodeBox({ userCode }: { userCode: string }) {
  const [copied, setCopied] = useState<'Copied' | 'Copy failed' | null>(null);
  useEffect(() => {
    if (copied === null) return;
    const timer = setTimeout(() => setCopied(null), COPY_FEEDBACK_MS);
    return () => clearTimeout(timer);
  }, [copied]);

  const copy = async () => {
    try {
      await navigator.clipboard.writeText(userCode);
      setCopied('Copied');
    } catch (error) {
      console.warn('Could not copy the code:', error);
      setCopied('Copy failed');
    }
  };

  return (
    <div className="login-screen__code-box">
      <code className="login-screen__code">{userCode}</code>
      <button type="button" className="login-screen__copy" onClick={() => void copy()}>
        {copied ?? 'Copy code'}
      </button>
    </div>
  );
}

/** Twitch's verification address as a link that the system browser opens. */
export function VerificationLink({ address }: { address: string }) {
  return (
    <a className="login-screen__uri" href={address} onClick={openInBrowserOnClick(address, 'Could not open browser:')}>
      {addressParts(address).map((part, index) => (
        <Fragment key={index}>
          {index > 0 && <wbr />}
          <span className="login-screen__uri-part">{part}</span>
        </Fragment>
      ))}
    </a>
  );
}

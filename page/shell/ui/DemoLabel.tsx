import { openInBrowserOnClick } from '../host/loadOpener';
import './DemoLabel.css';

/** The demo build's link to the README's client-id steps; empty in a real build, which then has no label. */
export const DEMO_HELP_URL = import.meta.env.TESSELLON_DEMO_HELP_URL;

/** Says that this window shows the demo service, not Twitch, and links to how to use a Twitch account: in the header
 * and on the sign-in screen. */
export function DemoLabel({ helpUrl }: { helpUrl: string }) {
  return (
    <a
      className="demo-label"
      href={helpUrl}
      onClick={openInBrowserOnClick(helpUrl, 'Could not open the help link:')}
      title="How to use your Twitch account"
    >
      Demo — not connected to Twitch
    </a>
  );
}

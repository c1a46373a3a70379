import type { MouseEvent } from 'react';
import { openInBrowser } from '../host/loadOpener';
import './DemoLabel.css';

/** The demo build's link to the README's client-id steps; empty in a real build, which then has no label. */
export const DEMO_HELP_URL = import.meta.env.TESSELLON_DEMO_HELP_URL;

/** Says that this window shows the demo service, not Twitch, and links to how to use a Twitch account. */
export function DemoLabel({ helpUrl }: { helpUrl: string }) {
  const open = (event: MouseEvent) => {
    // The web view must not leave the page: the host's URL opener shows the steps outside it.
    event.preventDefault();
    openInBrowser(helpUrl).catch((error: unknown) => console.warn('Could not open the help link:', error));
  };
  return (
    <a className="demo-label" href={helpUrl} onClick={open} title="How to use your Twitch account">
      Demo — not connected to Twitch
    </a>
  );
}

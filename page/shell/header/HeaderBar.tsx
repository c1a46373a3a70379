import type { ReactNode } from 'react';
import { AccountControls } from './AccountControls';
import { FollowedToggle } from './FollowedToggle';
import { NetworkIndicator } from './NetworkIndicator';
import { SettingsMenu } from './SettingsMenu';
import './HeaderBar.css';

export interface HeaderBarProps {
  showFollowed: boolean;
  onToggleFollowed: () => void;
  /** The channel search box, beside the title. */
  search: ReactNode;
  /** The strip of the grid's streams, between the two groups (`StreamStrip`). */
  streamStrip: ReactNode;
  /** A passing notice under the bar (what a launch could not add). */
  notice?: ReactNode;
}

/** The main view's top bar: panel toggle, title and search; the grid's streams; the badge, settings and the account. */
export function HeaderBar({ showFollowed, onToggleFollowed, search, streamStrip, notice }: HeaderBarProps) {
  return (
    <header className="header-bar">
      <div className="header-bar__left">
        <FollowedToggle pressed={showFollowed} onToggle={onToggleFollowed} />
        <h1 className="header-bar__title">Tessellon</h1>
        {search}
      </div>
      {streamStrip}
      <div className="header-bar__right">
        <NetworkIndicator />
        <SettingsMenu />
        <AccountControls />
      </div>
      {notice}
    </header>
  );
}

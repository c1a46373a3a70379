import { LaunchNotice } from '../../grid/launch/LaunchNotice';
import { ChannelSearchBox } from '../../grid/search/ChannelSearchBox';
import { AccountControls } from './AccountControls';
import { FollowedToggle } from './FollowedToggle';
import { NetworkIndicator } from './NetworkIndicator';
import { StreamStrip } from './StreamStrip';
import './HeaderBar.css';

export interface HeaderBarProps {
  showFollowed: boolean;
  onToggleFollowed: () => void;
}

/** The main view's top bar: panel toggle, title and search; the grid's streams; the badge and the account. */
export function HeaderBar({ showFollowed, onToggleFollowed }: HeaderBarProps) {
  return (
    <header className="header-bar">
      <div className="header-bar__left">
        <FollowedToggle pressed={showFollowed} onToggle={onToggleFollowed} />
        <h1 className="header-bar__title">Tessellon</h1>
        <ChannelSearchBox />
      </div>
      <StreamStrip />
      <div className="header-bar__right">
        <NetworkIndicator />
        <AccountControls />
      </div>
      <LaunchNotice />
    </header>
  );
}

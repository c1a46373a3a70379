import { useState } from 'react';
import { FollowedChannelsPanel } from '../../grid/followed/FollowedChannelsPanel';
import { StreamGrid } from '../../grid/view/StreamGrid';
import { HeaderBar } from '../header/HeaderBar';
import './MainView.css';

/** The signed-in frame: the header on top, below it the followed-channels panel and the grid. */
export function MainView() {
  const [showFollowed, setShowFollowed] = useState(false);
  return (
    <div className="main-view">
      <HeaderBar showFollowed={showFollowed} onToggleFollowed={() => setShowFollowed((open) => !open)} />
      <div className="main-view__body">
        <FollowedChannelsPanel isOpen={showFollowed} onClose={() => setShowFollowed(false)} />
        <main className="main-view__grid">
          <StreamGrid />
        </main>
      </div>
    </div>
  );
}

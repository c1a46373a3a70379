import { useState } from 'react';
import type { ComponentType, ReactNode } from 'react';
import type { HeaderBarProps } from '../header/HeaderBar';
import './MainView.css';

/** What the header holds besides its own controls: it takes them from the features that own them. */
export type MainHeaderProps = Pick<HeaderBarProps, 'showFollowed' | 'onToggleFollowed'>;

export interface FollowedPanelProps {
  isOpen: boolean;
  onClose: () => void;
}

export interface MainViewProps {
  /** The header bar, filled with the features' pieces. */
  Header: ComponentType<MainHeaderProps>;
  /** The followed-channels panel beside the grid, opened and closed from the header. */
  FollowedPanel: ComponentType<FollowedPanelProps>;
  /** The grid itself. */
  grid: ReactNode;
}

/** The signed-in frame: the header on top, below it the followed-channels panel and the grid. */
export function MainView({ Header, FollowedPanel, grid }: MainViewProps) {
  const [showFollowed, setShowFollowed] = useState(false);
  return (
    <div className="main-view">
      <Header showFollowed={showFollowed} onToggleFollowed={() => setShowFollowed((open) => !open)} />
      <div className="main-view__body">
        <FollowedPanel isOpen={showFollowed} onClose={() => setShowFollowed(false)} />
        <main className="main-view__grid">{grid}</main>
      </div>
    </div>
  );
}

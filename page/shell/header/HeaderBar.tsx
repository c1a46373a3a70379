import { AccountControls } from './AccountControls';

export interface HeaderBarProps {
  showFollowed: boolean;
  onToggleFollowed: () => void;
}

/** The main view's top bar. */
export function HeaderBar(_props: HeaderBarProps) {
  return (
    <header className="header-bar">
      <AccountControls />
    </header>
  );
}

import { AccountControls } from '../header/AccountControls';
import './MainView.css';

/** The signed-in frame: the header on top, below it the followed-channels panel and the grid. */
export function MainView() {
  return (
    <div className="main-view">
      <header className="main-view__header">
        <AccountControls />
      </header>
      <div className="main-view__body">
        <aside className="main-view__panel" />
        <main className="main-view__grid" />
      </div>
    </div>
  );
}

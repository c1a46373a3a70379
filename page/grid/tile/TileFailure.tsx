import type { ReactNode } from 'react';
import { ErrorBoundary } from 'react-error-boundary';
import './TileFailure.css';

const messageOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

interface FailureProps {
  /** What failed, for the console line and the text shown. */
  what: 'Stream tile' | 'Chat';
  /** Extra actions beside "Reload". */
  actions?: ReactNode;
  children: ReactNode;
}

/**
 * Keeps a failure inside its part of a tile: the part shows a short error with a way to load it again (and the
 * caller's other actions) instead of taking the page down. The failure is written to the console.
 */
export function ContainFailure({ what, actions, children }: FailureProps) {
  return (
    <ErrorBoundary
      onError={(error) => console.error(`${what} failed:`, error)}
      fallbackRender={({ error, resetErrorBoundary }) => (
        <div className="tile-failure" role="alert">
          <span className="tile-failure__text">
            {what} failed: {messageOf(error)}
          </span>
          <span className="tile-failure__actions">
            <button type="button" className="tile-failure__button" onClick={resetErrorBoundary}>
              Reload
            </button>
            {actions}
          </span>
        </div>
      )}
    >
      {children}
    </ErrorBoundary>
  );
}

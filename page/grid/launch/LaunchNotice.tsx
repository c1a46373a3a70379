import { useLaunchChannels } from './useLaunchChannels';
import './LaunchNotice.css';

/**
 * Takes in the channels named on the command line while the signed-in view shows, and says under the header which
 * names it could not add.
 */
export function LaunchNotice() {
  const { notice, dismiss } = useLaunchChannels();
  if (notice === null) return null;
  return (
    <div className="launch-notice" role="status">
      <span className="launch-notice__text">{notice}</span>
      <button type="button" className="launch-notice__dismiss" aria-label="Dismiss" onClick={dismiss}>
        ×
      </button>
    </div>
  );
}

import { formatBytes, formatRate } from './networkFormat';
import { useNetworkStats } from './useNetworkStats';
import './NetworkIndicator.css';

function DownloadIcon() {
  return (
    <svg className="network-indicator__icon" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="2"
      strokeLinecap="round" strokeLinejoin="round" aria-hidden="true">
      <path d="M21 15v4a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2v-4" />
      <polyline points="7 10 12 15 17 10" />
      <line x1="12" y1="15" x2="12" y2="3" />
    </svg>
  );
}

/** The header's badge: how fast the program downloads now, and in its tooltip how much so far. */
export function NetworkIndicator() {
  const { downloadRate, totalDownload } = useNetworkStats(2000);
  return (
    <div className="network-indicator" title={`Total: ${formatBytes(totalDownload)}`}>
      <DownloadIcon />
      <span className="network-indicator__rate">{formatRate(downloadRate)}</span>
    </div>
  );
}

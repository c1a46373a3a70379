import { useStreams } from '../state/useStreams';
import type { ChannelInfo } from '../state/streamTypes';
import { formatCompactCount } from '../tile/formats';
import type { LiveFollowedChannel } from './liveFollowed';
import { useLiveFollowedChannels } from './useLiveFollowedChannels';
import './FollowedChannelsPanel.css';

export interface FollowedChannelsPanelProps {
  isOpen: boolean;
  onClose: () => void;
}

function CrossIcon() {
  return (
    <svg width="20" height="20" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="2"
      strokeLinecap="round" aria-hidden="true">
      <path d="M6 18 18 6M6 6l12 12" />
    </svg>
  );
}

function toChannelInfo(channel: LiveFollowedChannel): ChannelInfo {
  const { id, broadcaster_login, display_name, thumbnail_url, game_name, title } = channel;
  return { id, broadcaster_login, display_name, thumbnail_url, game_name, title, is_live: true };
}

function ChannelRow({ channel, disabled, onAdd }: { channel: LiveFollowedChannel; disabled: boolean; onAdd: () => void }) {
  return (
    <button type="button" className="followed-row" disabled={disabled} onClick={onAdd}>
      {/* Hundreds of follows: only the rows scrolled into view fetch their pictures. */}
      <img className="followed-row__avatar" src={channel.thumbnail_url} alt={channel.display_name} loading="lazy" decoding="async" />
      <span className="followed-row__text">
        <span className="followed-row__name">{channel.display_name}</span>
        <span className="followed-row__game">{channel.game_name || 'Just Chatting'}</span>
      </span>
      <span className="followed-row__viewers">
        <span className="followed-row__dot" aria-hidden="true" />
        {formatCompactCount(channel.viewer_count)}
      </span>
    </button>
  );
}

/** The side panel of followed channels that are live; a click on a row adds the channel to the grid. */
export function FollowedChannelsPanel({ isOpen, onClose }: FollowedChannelsPanelProps) {
  const { channels, loading, error, reload } = useLiveFollowedChannels(isOpen);
  const { addStream, streams, isAtMaxCapacity } = useStreams();
  if (!isOpen) return null;

  const inGrid = new Set(streams.map((entry) => entry.channel.id));
  let body;
  if (loading) {
    body = (
      <div className="followed-panel__loading">
        <span className="followed-panel__spinner" role="status" aria-label="Loading" />
      </div>
    );
  } else if (error) {
    body = (
      <div className="followed-panel__error">
        <p className="followed-panel__error-text">{error}</p>
        <button type="button" className="followed-panel__retry" onClick={reload}>
          Retry
        </button>
      </div>
    );
  } else if (channels.length === 0) {
    body = <p className="followed-panel__empty">No followed channels are live</p>;
  } else {
    body = (
      <ul className="followed-panel__list">
        {channels.map((channel) => (
          <li key={channel.id}>
            <ChannelRow
              channel={channel}
              disabled={isAtMaxCapacity || inGrid.has(channel.id)}
              onAdd={() => addStream(toChannelInfo(channel))}
            />
          </li>
        ))}
      </ul>
    );
  }

  return (
    <aside className="followed-panel" aria-label="Live followed channels">
      <div className="followed-panel__header">
        <h2 className="followed-panel__title">Live Channels</h2>
        <button type="button" className="followed-panel__close" onClick={onClose} aria-label="Close">
          <CrossIcon />
        </button>
      </div>
      <div className="followed-panel__body">{body}</div>
      <div className={`followed-panel__footer${isAtMaxCapacity ? ' followed-panel__footer--full' : ''}`}>
        {isAtMaxCapacity
          ? 'Max 9 streams reached'
          : `${channels.length} ${channels.length === 1 ? 'channel' : 'channels'} live`}
      </div>
    </aside>
  );
}

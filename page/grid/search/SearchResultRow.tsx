import type { ChannelInfo } from '../state/streamTypes';

interface SearchResultRowProps {
  channel: ChannelInfo;
  onPick: (channel: ChannelInfo) => void;
}

/** One channel of the search drop-down: avatar, name with the live mark, and the category. */
export function SearchResultRow({ channel, onPick }: SearchResultRowProps) {
  return (
    <button type="button" className="channel-search__row" onClick={() => onPick(channel)}>
      <img className="channel-search__avatar" src={channel.thumbnail_url} alt={channel.display_name} />
      <span className="channel-search__text">
        <span className="channel-search__name-line">
          <span className="channel-search__name">{channel.display_name}</span>
          {channel.is_live && <span className="channel-search__live">LIVE</span>}
        </span>
        {channel.game_name && <span className="channel-search__game">{channel.game_name}</span>}
      </span>
    </button>
  );
}

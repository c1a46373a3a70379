import { useCallback, useEffect, useRef, useState } from 'react';
import { useStreams } from '../state/useStreams';
import type { ChannelInfo } from '../state/streamTypes';
import { CHANNEL_SEARCH_FIELD_ID } from './channelSearchField';
import { SearchResultRow } from './SearchResultRow';
import { useChannelSearch } from './useChannelSearch';
import './ChannelSearchBox.css';

/** How long the drop-down tells that a picked channel was in the grid already. */
export const ALREADY_IN_GRID_NOTICE_MS = 2500;

/** The header's channel search field with its drop-down of live channels; a pick adds the channel to the grid. */
export function ChannelSearchBox() {
  const { results, isLoading, error, search, clearResults } = useChannelSearch();
  const { streams, addStream, isAtMaxCapacity } = useStreams();
  const [text, setText] = useState('');
  const [isOpen, setIsOpen] = useState(false);
  // A pick the grid already holds: told in the drop-down for a moment instead of closing it silently.
  const [notice, setNotice] = useState<string | null>(null);
  const box = useRef<HTMLDivElement>(null);
  const close = useCallback(() => {
    setIsOpen(false);
    setNotice(null);
  }, []);

  useEffect(() => {
    if (notice === null) return;
    const timer = setTimeout(close, ALREADY_IN_GRID_NOTICE_MS);
    return () => clearTimeout(timer);
  }, [notice, close]);

  // A press anywhere else closes the drop-down; the text stays for when the field is focused again.
  useEffect(() => {
    if (!isOpen) return;
    const closeOutside = (event: MouseEvent) => {
      if (!box.current?.contains(event.target as Node)) close();
    };
    document.addEventListener('mousedown', closeOutside);
    return () => document.removeEventListener('mousedown', closeOutside);
  }, [isOpen, close]);

  const pick = (channel: ChannelInfo) => {
    const present = streams.some((entry) => entry.channel.id === channel.id);
    // The grid may refuse (full, already there); the box clears either way.
    addStream(channel);
    setText('');
    clearResults();
    if (present) setNotice(`${channel.display_name} is already in the grid`);
    else close();
  };

  const showDropDown = isOpen && (text !== '' || isLoading || notice !== null);
  let content;
  if (notice !== null) content = <p className="channel-search__note" role="status">{notice}</p>;
  else if (isLoading) content = <p className="channel-search__note">Searching...</p>;
  else if (error !== null) content = <p className="channel-search__note channel-search__note--failed" role="alert">Search failed</p>;
  else if (results.length > 0) {
    content = results.map((channel) => <SearchResultRow key={channel.id} channel={channel} onPick={pick} />);
  } else content = <p className="channel-search__note">No channels found</p>;

  return (
    <div
      className="channel-search"
      ref={box}
      // From the keyboard too: Escape, or focus moving on past the rows, closes it as a mouse-down outside does.
      onKeyDown={(event) => {
        if (event.key === 'Escape') close();
      }}
      onBlur={(event) => {
        const next = event.relatedTarget;
        if (next instanceof Node && !box.current?.contains(next)) close();
      }}
    >
      <input
        className="channel-search__field"
        type="text"
        aria-label="Search channels"
        placeholder={isAtMaxCapacity ? 'Max 9 streams' : 'Add channel...'}
        disabled={isAtMaxCapacity}
        id={CHANNEL_SEARCH_FIELD_ID}
        value={text}
        onChange={(event) => {
          setNotice(null);
          setText(event.target.value);
          search(event.target.value);
          setIsOpen(true);
        }}
        onFocus={() => setIsOpen(true)}
      />
      {showDropDown && (
        <div className="channel-search__drop-down">
          {content}
        </div>
      )}
    </div>
  );
}

import { useEffect, useRef, useState } from 'react';
import { useStreams } from '../state/useStreams';
import type { ChannelInfo } from '../state/streamTypes';
import { SearchResultRow } from './SearchResultRow';
import { useChannelSearch } from './useChannelSearch';
import './ChannelSearchBox.css';

/** The header's channel search field with its drop-down of live channels; a pick adds the channel to the grid. */
export function ChannelSearchBox() {
  const { results, isLoading, search, clearResults } = useChannelSearch();
  const { addStream, isAtMaxCapacity } = useStreams();
  const [text, setText] = useState('');
  const [isOpen, setIsOpen] = useState(false);
  const box = useRef<HTMLDivElement>(null);

  // A press anywhere else closes the drop-down; the text stays for when the field is focused again.
  useEffect(() => {
    if (!isOpen) return;
    const closeOutside = (event: MouseEvent) => {
      if (!box.current?.contains(event.target as Node)) setIsOpen(false);
    };
    document.addEventListener('mousedown', closeOutside);
    return () => document.removeEventListener('mousedown', closeOutside);
  }, [isOpen]);

  const pick = (channel: ChannelInfo) => {
    // The grid may refuse (full, already there); the box clears either way.
    addStream(channel);
    setText('');
    clearResults();
    setIsOpen(false);
  };

  const showDropDown = isOpen && (text !== '' || isLoading);
  let content;
  if (isLoading) content = <p className="channel-search__note">Searching...</p>;
  else if (results.length > 0) {
    content = results.map((channel) => <SearchResultRow key={channel.id} channel={channel} onPick={pick} />);
  } else content = <p className="channel-search__note">No channels found</p>;

  return (
    <div
      className="channel-search"
      ref={box}
      // From the keyboard too: Escape, or focus moving on past the rows, closes it as a mouse-down outside does.
      onKeyDown={(event) => {
        if (event.key === 'Escape') setIsOpen(false);
      }}
      onBlur={(event) => {
        const next = event.relatedTarget;
        if (next instanceof Node && !box.current?.contains(next)) setIsOpen(false);
      }}
    >
      <input
        className="channel-search__field"
        type="text"
        aria-label="Search channels"
        placeholder={isAtMaxCapacity ? 'Max 9 streams' : 'Add channel...'}
        disabled={isAtMaxCapacity}
        value={text}
        onChange={(event) => {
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

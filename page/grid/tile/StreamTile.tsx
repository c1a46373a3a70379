import type { DraggableAttributes, DraggableSyntheticListeners } from '@dnd-kit/core';
import { memo } from 'react';
import type { MouseEvent, Ref } from 'react';
import { ChatPanel } from '../../chat/panel/ChatPanel';
import { TwitchPlayer } from '../player/TwitchPlayer';
import type { StreamEntry } from '../state/streamTypes';
import { useStreams } from '../state/useStreams';
import { formatCompactCount } from './formats';
import { SpeakerIcon, SpeakerMutedIcon } from '../../shell/ui/SpeakerIcons';
import { CrossIcon, EyeIcon, GripIcon, HeartIcon } from './tileIcons';
import { useStreamStatistics } from './useStreamStatistics';
import { useUptime } from './useUptime';
import './StreamTile.css';

/** What the drag layer puts on a tile's handle, so that a drag can start only there. */
export interface DragHandleProps {
  attributes: DraggableAttributes;
  listeners: DraggableSyntheticListeners;
  ref: Ref<HTMLDivElement>;
}

/** A place where a line may wrap: before each figure, so that one which no longer fits moves off the shown line. */
const WRAP = '\u200b';

/** From four streams on, every tile's chat is compact. */
const COMPACT_FROM = 4;

// The handle and the remove button keep their clicks to themselves, so they never activate the tile.
const keepClick = (event: MouseEvent) => event.stopPropagation();

interface StreamTileProps {
  entry: StreamEntry;
  dragHandle: DragHandleProps;
}

/** One grid entry: header with live figures and controls, the player, and the chat beside it. */
export const StreamTile = memo(function StreamTile({ entry, dragHandle }: StreamTileProps) {
  const { activeStreamId, setActiveStream, removeStream, streams } = useStreams();
  const { id, channel } = entry;
  const active = id === activeStreamId;
  const compact = streams.length >= COMPACT_FROM;
  const { viewerCount, followerCount, startedAt } = useStreamStatistics(channel.id);
  const uptime = useUptime(startedAt);
  const activate = () => setActiveStream(id);

  return (
    <div className={`stream-tile${active ? ' stream-tile--active' : ''}`}>
      <div className="stream-tile__header" onClick={activate}>
        <div className="stream-tile__header-main">
          <div
            className="stream-tile__handle"
            title="Drag to swap position"
            ref={dragHandle.ref}
            {...dragHandle.attributes}
            {...dragHandle.listeners}
            onClick={keepClick}
          >
            <GripIcon size={14} />
          </div>
          <span className="stream-tile__give-way stream-tile__give-way--first">
            {uptime !== null && (
              <>
                {WRAP}
                <span className="stream-tile__uptime">{uptime}</span>
              </>
            )}
          </span>
          <span
            className="stream-tile__chip"
            title={active ? 'Currently active (has audio)' : 'Click to activate (enable audio)'}
          >
            {active ? <SpeakerIcon size={14} /> : <SpeakerMutedIcon size={14} />}
            <span className="stream-tile__name">{channel.display_name}</span>
          </span>
          <span className="stream-tile__give-way">
            {viewerCount !== null && WRAP}
            {viewerCount !== null && (
              <span className="stream-tile__figure stream-tile__figure--viewers" title="Current viewers">
                <EyeIcon size={12} />
                {formatCompactCount(viewerCount)}
              </span>
            )}
            {followerCount !== null && WRAP}
            {followerCount !== null && (
              <span className="stream-tile__figure stream-tile__figure--followers" title="Followers">
                <HeartIcon size={12} />
                {formatCompactCount(followerCount)}
              </span>
            )}
          </span>
        </div>
        <div className="stream-tile__header-side">
          <button
            type="button"
            className="stream-tile__remove"
            title="Remove stream"
            onClick={(event) => {
              keepClick(event);
              removeStream(id);
            }}
          >
            <CrossIcon size={16} />
          </button>
        </div>
      </div>
      <div className="stream-tile__body">
        <div className="stream-tile__player">
          <TwitchPlayer channel={channel.broadcaster_login} muted={!active} onActivate={activate} />
        </div>
        <div className="stream-tile__chat">
          <ChatPanel broadcasterId={channel.id} compact={compact} />
        </div>
      </div>
    </div>
  );
});

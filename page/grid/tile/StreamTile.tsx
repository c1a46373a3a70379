import type { DraggableAttributes, DraggableSyntheticListeners } from '@dnd-kit/core';
import { memo, useCallback, useRef, useState } from 'react';
import type { MouseEvent, Ref } from 'react';
import { ChatPanel } from '../../chat/panel/ChatPanel';
import { useChatTiming, type ChatTiming } from '../../chat/hold/useChatTiming';
import { ClickToPlay } from '../player/ClickToPlay';
import { TwitchPlayer } from '../player/TwitchPlayer';
import { usePlayback } from '../player/usePlayback';
import { RaidOfferBar } from '../raid/RaidOfferBar';
import { useRaidFollow } from '../raid/useRaidFollow';
import type { ChannelInfo, StreamEntry } from '../state/streamTypes';
import { useStreams } from '../state/useStreams';
import { formatClockTime, formatCompactCount } from './formats';
import { TileSoundButton } from '../sound/TileSoundButton';
import { useSoundMix } from '../sound/useSoundMix';
import { ChatIcon, CrossIcon, EyeIcon, FillIcon, GripIcon, HeartIcon } from './tileIcons';
import { isDenseLayout } from './playerMinimum';
import { ContainFailure } from './TileFailure';
import { useChatFold } from './useChatFold';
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

/**
 * The tile's own way to fill the grid area (as the F key does), in place of the player's fullscreen, which the
 * page does not grant: `filling` tells whether this tile fills it, `onToggleFill` asks for the change.
 */
export interface TileFillProps {
  filling: boolean;
  onToggleFill: (id: string) => void;
}

interface StreamTileProps extends TileFillProps {
  entry: StreamEntry;
  dragHandle: DragHandleProps;
}

/** One grid entry. A failure inside it shows in its cell only, with a way to load it again or remove it. */
export const StreamTile = memo(function StreamTile({ entry, dragHandle, filling, onToggleFill }: StreamTileProps) {
  const { removeStream } = useStreams();
  const removeButton = (
    <button type="button" className="tile-failure__button" onClick={() => removeStream(entry.id)}>
      Remove
    </button>
  );
  return (
    <ContainFailure what="Stream tile" actions={removeButton}>
      <TileContent entry={entry} filling={filling} onToggleFill={onToggleFill} {...dragHandle} />
    </ContainFailure>
  );
});

const classes = (...names: (string | false)[]) => names.filter(Boolean).join(' ');

/**
 * Header with live figures and controls, the player, and the chat beside it. Where the player beside the chat
 * would be narrower than Twitch's minimum, the chat folds behind the header's "Chat" button and opens over the
 * player's right side; it stays mounted, so it keeps its messages and goes on receiving.
 */
function TileContent({
  entry,
  filling,
  onToggleFill,
  ref: handleRef,
  attributes,
  listeners,
}: { entry: StreamEntry } & TileFillProps & DragHandleProps) {
  const { activeStreamId, setActiveStream, removeStream, replaceChannel, streams, layout } = useStreams();
  const { id, channel } = entry;
  const active = id === activeStreamId;
  const compact = streams.length >= COMPACT_FROM;
  const { viewerCount, followerCount, startedAt, offlineSince, markOffline } = useStreamStatistics(channel.id);
  const offline = offlineSince !== null;
  const uptime = useUptime(startedAt);
  const activate = () => setActiveStream(id);
  const bodyRef = useRef<HTMLDivElement>(null);
  const chatFolded = useChatFold(bodyRef);
  const [chatOpen, setChatOpen] = useState(false);
  const chatShown = !chatFolded || chatOpen;
  const timing = useChatTiming(channel.broadcaster_login, !offline);
  const sound = useSoundMix(activeStreamId);
  const audible = sound.isAudible(id);
  const volume = sound.volumeOf(channel.id);
  const followRaid = useCallback((raided: ChannelInfo) => replaceChannel(id, raided), [replaceChannel, id]);
  const raidOffer = useRaidFollow(channel.id, followRaid);

  return (
    <div
      className={classes(
        'stream-tile',
        active && 'stream-tile--active',
        audible && 'stream-tile--audible',
        isDenseLayout(layout) && 'stream-tile--dense',
        chatFolded && 'stream-tile--chat-folded',
        chatFolded && chatOpen && 'stream-tile--chat-open',
        offline && 'stream-tile--offline',
      )}
    >
      <div className="stream-tile__header" onClick={activate}>
        <div className="stream-tile__header-main">
          <div
            className="stream-tile__handle"
            title="Drag to swap position"
            ref={handleRef}
            {...attributes}
            {...listeners}
            onClick={keepClick}
          >
            <GripIcon size={14} />
          </div>
          <span className="stream-tile__give-way stream-tile__give-way--first">
            {offline ? (
              <>
                {WRAP}
                <span className="stream-tile__uptime stream-tile__offline-since">
                  Offline since {formatClockTime(offlineSince)}
                </span>
              </>
            ) : (
              uptime !== null && (
                <>
                  {WRAP}
                  <span className="stream-tile__uptime">{uptime}</span>
                </>
              )
            )}
          </span>
          <span
            className="stream-tile__chip"
            title={active ? 'Currently active (has audio)' : 'Click to activate (enable audio)'}
          >
            <TileSoundButton
              audible={audible}
              active={active}
              volume={volume}
              onToggle={() => sound.toggleAudible(id)}
              onVolume={(value) => sound.setVolume(channel.id, value)}
              onVolumeStep={(by) => sound.stepVolume(channel.id, by)}
            />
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
          {chatFolded && (
            <button
              type="button"
              className="stream-tile__chat-toggle"
              title={chatOpen ? 'Hide chat' : 'Show chat'}
              aria-pressed={chatOpen}
              onClick={(event) => {
                keepClick(event);
                setChatOpen((open) => !open);
              }}
            >
              <ChatIcon size={14} />
              Chat
            </button>
          )}
          <button
            type="button"
            className="stream-tile__fill"
            title={filling ? 'Back to the grid' : 'Fill the grid area'}
            aria-pressed={filling}
            onClick={(event) => {
              keepClick(event);
              onToggleFill(id);
            }}
          >
            <FillIcon size={14} />
          </button>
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
      <div className="stream-tile__body" ref={bodyRef}>
        <div className="stream-tile__player">
          {raidOffer && <RaidOfferBar offer={raidOffer} />}
          {offline ? (
            <div className="stream-tile__offline" onClick={activate}>
              Offline
            </div>
          ) : (
            <TilePlayer
              channel={channel.broadcaster_login}
              muted={!audible}
              volume={volume}
              onActivate={activate}
              onOffline={markOffline}
              timing={timing}
            />
          )}
        </div>
        <div className="stream-tile__chat" inert={!chatShown}>
          <ContainFailure what="Chat">
            <ChatPanel
              broadcasterId={channel.id}
              channelLogin={channel.broadcaster_login}
              compact={compact}
              active={active}
              streamOffline={offline}
              timing={timing}
            />
          </ContainFailure>
        </div>
      </div>
    </div>
  );
}

interface TilePlayerProps {
  channel: string;
  muted: boolean;
  volume: number;
  onActivate: () => void;
  onOffline: () => void;
  timing: ChatTiming;
}

/**
 * The player and its "Click to play". An ended stream takes it away, so that nothing asks for video; a stream
 * that starts again gets a new one, which decides its playback afresh.
 */
function TilePlayer({ channel, muted, volume, onActivate, onOffline, timing }: TilePlayerProps) {
  const playback = usePlayback(channel, muted);
  return (
    <>
      <TwitchPlayer
        channel={channel}
        muted={muted}
        volume={volume}
        onActivate={onActivate}
        playback={playback}
        onOffline={onOffline}
        onLatency={timing.onLatency}
        onPlayingChange={timing.onPlayingChange}
      />
      {playback.blocked && <ClickToPlay onPlay={playback.play} />}
    </>
  );
}

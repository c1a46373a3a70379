import { useMemo } from 'react';
import { FollowedChannelsPanel } from '../grid/followed/FollowedChannelsPanel';
import { LaunchNotice } from '../grid/launch/LaunchNotice';
import { ChannelSearchBox } from '../grid/search/ChannelSearchBox';
import { SoundMixProvider } from '../grid/sound/SoundMixProvider';
import { useSoundMix } from '../grid/sound/useSoundMix';
import { useStreams } from '../grid/state/useStreams';
import { StreamGrid } from '../grid/view/StreamGrid';
import { HeaderBar } from '../shell/header/HeaderBar';
import { StreamStrip } from '../shell/header/StreamStrip';
import { MainView } from '../shell/views/MainView';
import type { MainHeaderProps } from '../shell/views/MainView';

/** The grid's streams in the header's strip. */
function GridStreamStrip() {
  const { streams, activeStreamId, setActiveStream } = useStreams();
  const sound = useSoundMix(activeStreamId);
  const shown = useMemo(
    () => streams.map(({ id, channel }) => ({ id, name: channel.display_name, picture: channel.thumbnail_url })),
    [streams],
  );
  return (
    <StreamStrip
      streams={shown}
      activeId={activeStreamId}
      isAudible={sound.isAudible}
      onSelect={setActiveStream}
      onToggleAudible={sound.toggleAudible}
    />
  );
}

/** The header bar with the grid's search box and strip, and what a launch could not add. */
export function MainHeader(props: MainHeaderProps) {
  return <HeaderBar {...props} search={<ChannelSearchBox />} streamStrip={<GridStreamStrip />} notice={<LaunchNotice />} />;
}

/** The signed-in screen: the shell's frame around the grid. */
export function MainScreen() {
  return (
    <SoundMixProvider>
      <MainView Header={MainHeader} FollowedPanel={FollowedChannelsPanel} grid={<StreamGrid />} />
    </SoundMixProvider>
  );
}

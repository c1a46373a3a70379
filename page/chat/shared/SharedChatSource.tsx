import { memo, useEffect, useState } from 'react';
import { useAuth } from '../../shell/auth/useAuth';
import { ChatBadges } from '../badges/ChatBadges';
import { useChatBadges } from '../badges/useChatBadges';
import type { ChatSource } from '../client/chatTypes';
import { loadChannelAvatar } from './channelAvatars';

/**
 * Where a shared chat's line was sent: the other channel's avatar and name, then the chatter's badges there (that
 * channel's own sets, so its subscriber badges show).
 */
export const SharedChatSource = memo(function SharedChatSource({ source }: { source: ChatSource }) {
  const { accessToken } = useAuth();
  const [avatar, setAvatar] = useState<string | null>(null);
  const badges = useChatBadges(source.broadcasterId);

  useEffect(() => {
    if (!accessToken) return;
    let current = true;
    void loadChannelAvatar(accessToken, source.broadcasterId).then((url) => {
      if (current) setAvatar(url);
    });
    return () => {
      current = false;
    };
  }, [accessToken, source.broadcasterId]);

  return (
    <>
      <span className="chat-line__source" title={`From ${source.name || source.login}'s chat`}>
        {avatar && <img className="chat-line__source-avatar" src={avatar} alt="" width={16} height={16} loading="lazy" />}
        <bdi>{source.name || source.login}</bdi>
      </span>
      <ChatBadges badges={source.badges} lookup={badges} />
    </>
  );
});

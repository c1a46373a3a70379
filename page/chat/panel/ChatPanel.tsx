export interface ChatPanelProps {
  /** The channel's Twitch user id. */
  broadcasterId: string;
  /** Tighter lines when the grid holds four or more streams. */
  compact: boolean;
}

/** The channel's live chat beside its player. */
export function ChatPanel(_props: ChatPanelProps) {
  return <div className="chat-panel" />;
}

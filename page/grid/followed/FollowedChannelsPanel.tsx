export interface FollowedChannelsPanelProps {
  isOpen: boolean;
  onClose: () => void;
}

/** The side panel of followed channels that are live. */
export function FollowedChannelsPanel(_props: FollowedChannelsPanelProps) {
  return null;
}

import type { ChatMessage, ChatModeration } from '../client/chatTypes';

/** Which held messages a moderator's action removes: they are dropped before anyone sees them. */
export function removedByModeration(moderation: ChatModeration): (message: ChatMessage) => boolean {
  switch (moderation.kind) {
    case 'messageDeleted':
      return (message) => message.id === moderation.messageId;
    case 'userCleared':
      return (message) => message.userId === moderation.userId;
    case 'chatCleared':
      return () => true;
  }
}

import type { TwitchUser } from '../../shell/auth/authTypes';
import type { ChatMessage } from '../client/chatTypes';

/** Whether a message names the signed-in user. */
export type MentionTest = (message: ChatMessage) => boolean;

export const NO_MENTIONS: MentionTest = () => false;

const escape = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

/**
 * Twitch's own `mention` fragments name the user by id; besides them, the display name as a word of its own, in any
 * case, with or without "@" (Twitch makes a mention fragment only of "@login", so "hi Viewer" needs the word). Names
 * may be in any script, so a word is bounded by letters, digits and "_" of any script; an "@" before the name counts
 * as the name's own only at the start of a word, so an address like "me@viewer" names nobody.
 */
export function mentionTest(user: Pick<TwitchUser, 'id' | 'display_name'> | null): MentionTest {
  if (!user) return NO_MENTIONS;
  const displayName = typeof user.display_name === 'string' ? user.display_name.trim() : '';
  const pattern = displayName && new RegExp(`(?<![\\p{L}\\p{N}_@])@?${escape(displayName)}(?![\\p{L}\\p{N}_])`, 'iu');
  return (message) =>
    message.userId !== user.id &&
    (message.fragments.some((fragment) => fragment.type === 'mention' && fragment.mentionUserId === user.id) ||
      (pattern !== '' && pattern.test(message.fragments.map((fragment) => fragment.text).join(''))));
}

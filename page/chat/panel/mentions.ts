import type { TwitchUser } from '../../shell/auth/authTypes';
import type { ChatMessage } from '../client/chatTypes';

/** Whether a message names the signed-in user. */
export type MentionTest = (message: ChatMessage) => boolean;

export const NO_MENTIONS: MentionTest = () => false;

const escape = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

/**
 * The user's login or display name as a word of its own, in any case, with or without "@". Names may be in any
 * script, so a word is bounded by letters, digits and "_" of any script; an "@" before the name counts as the
 * name's own only at the start of a word, so an address like "me@viewer" names nobody.
 */
export function mentionTest(user: Pick<TwitchUser, 'id' | 'login' | 'display_name'> | null): MentionTest {
  if (!user) return NO_MENTIONS;
  const names = [user.login, user.display_name].filter((name): name is string => typeof name === 'string' && name.trim() !== '');
  if (names.length === 0) return NO_MENTIONS;
  const pattern = new RegExp(`(?<![\\p{L}\\p{N}_@])@?(?:${names.map((n) => escape(n.trim())).join('|')})(?![\\p{L}\\p{N}_])`, 'iu');
  return (message) => message.userId !== user.id && pattern.test(message.fragments.map((f) => f.text).join(''));
}

import { chatFragment as fragment, chatMessageEvent } from './eventsub-messages.mjs';
import { controlError } from './http-io.mjs';
import { randomId } from './random-ids.mjs';

const CHEER = /^(cheer)(\d+)$/i;
const MENTION = /^@(\w{1,25})$/;
const CHEER_TIERS = [10000, 5000, 1000, 100, 1];

/**
 * Splits chat text into Twitch's fragments: known emote names, @mentions of known users and
 * cheer amounts become their own fragments; the rest, spaces included, merges into text fragments.
 * @param {string} text
 * @param {Map<string, object>} emotesByName
 * @param {(login: string) => object | undefined} userByLogin
 */
export function fragmentsOf(text, emotesByName, userByLogin) {
  const out = [];
  const pushText = (piece) => {
    const last = out[out.length - 1];
    if (last?.type === 'text') last.text += piece;
    else out.push(fragment('text', piece));
  };
  for (const piece of text.split(/(\s+)/)) {
    if (piece === '') continue;
    const emote = emotesByName.get(piece);
    const mentioned = MENTION.exec(piece) && userByLogin(MENTION.exec(piece)[1]);
    const cheer = CHEER.exec(piece);
    if (emote) {
      out.push(fragment('emote', piece, {
        emote: { id: emote.id, emote_set_id: emote.emote_set_id, owner_id: emote.owner_id, format: emote.format },
      }));
    } else if (mentioned) {
      out.push(fragment('mention', piece, {
        mention: { user_id: mentioned.id, user_login: mentioned.login, user_name: mentioned.display_name },
      }));
    } else if (cheer && Number(cheer[2]) > 0) {
      const bits = Number(cheer[2]);
      out.push(fragment('cheermote', piece, {
        cheermote: { prefix: cheer[1].toLowerCase(), bits, tier: CHEER_TIERS.find((t) => bits >= t) },
      }));
    } else {
      pushText(piece);
    }
  }
  return out;
}

function normalizeFragments(fragments) {
  if (!Array.isArray(fragments)) throw controlError('fragments must be an array');
  return fragments.map((f) => {
    if (!f || typeof f.type !== 'string' || typeof f.text !== 'string') throw controlError('each fragment needs a type and a text');
    return fragment(f.type, f.text, f);
  });
}

const ACTION_START = '\u0001ACTION ';
const ACTION_END = '\u0001';

/**
 * A `/me` message: Twitch sends its text wrapped in the old chat's action marker, the marker inside the first and
 * the last fragment (a text fragment of its own when the message starts or ends with an emote).
 */
function markAction(text, fragments) {
  if (fragments[0]?.type === 'text') fragments[0].text = ACTION_START + fragments[0].text;
  else fragments.unshift(fragment('text', ACTION_START));
  const last = fragments[fragments.length - 1];
  if (last.type === 'text') last.text += ACTION_END;
  else fragments.push(fragment('text', ACTION_END));
  return ACTION_START + text + ACTION_END;
}

/**
 * A `channel.chat.message` event as EventSub delivers it.
 * @param {import('./twitch-data.mjs').TwitchData} data
 * @param {object} input broadcaster_user_id and chatter_user_id (seeded users, or give chatter_user_login
 *   for a chatter that is not seeded), text or fragments, and optionally color, badges, message_type,
 *   reply, cheer, message_id, channel_points_custom_reward_id, action (a `/me` message), source_broadcaster_user_id
 *   and source_badges (a message from another channel of a shared chat)
 */
export function buildChatMessageEvent(data, input) {
  if (!input || typeof input !== 'object') throw controlError('a chat message needs an object');
  const broadcaster = data.users.get(String(input.broadcaster_user_id ?? ''));
  if (!broadcaster) throw controlError(`unknown broadcaster ${JSON.stringify(input.broadcaster_user_id)}`);
  const chatterId = String(input.chatter_user_id ?? '');
  const seeded = data.users.get(chatterId);
  const chatterLogin = input.chatter_user_login ?? seeded?.login;
  if (!chatterId || !chatterLogin) throw controlError('a chat message needs a seeded chatter_user_id, or chatter_user_id and chatter_user_login');
  const fragments = input.fragments !== undefined
    ? normalizeFragments(input.fragments)
    : fragmentsOf(String(input.text ?? ''), data.emotesUsableBy(chatterId, broadcaster.id), (login) => data.userByLogin(login));
  let text = input.text !== undefined ? String(input.text) : fragments.map((f) => f.text).join('');
  if (text === '') throw controlError('a chat message needs a text or fragments');
  if (input.action === true) text = markAction(text, fragments);
  const source = input.source_broadcaster_user_id === undefined ? null : data.users.get(String(input.source_broadcaster_user_id));
  if (source === undefined) throw controlError('source_broadcaster_user_id must be a seeded channel');
  const bits = fragments.reduce((sum, f) => sum + (f.cheermote?.bits ?? 0), 0);
  return chatMessageEvent({
    broadcaster: { id: broadcaster.id, login: broadcaster.login, name: broadcaster.display_name },
    chatter: { id: chatterId, login: chatterLogin, name: input.chatter_user_name ?? seeded?.display_name ?? chatterLogin },
    messageId: input.message_id ?? randomId(),
    source: source && {
      id: source.id, login: source.login, name: source.display_name, messageId: randomId(), badges: input.source_badges,
    },
    text,
    fragments,
    color: input.color ?? seeded?.color ?? '',
    badges: input.badges,
    messageType: input.message_type,
    cheer: input.cheer ?? (bits > 0 ? { bits } : null),
    reply: input.reply,
    rewardId: input.channel_points_custom_reward_id,
  });
}

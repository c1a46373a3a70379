import { TwitchRequestError, helixRequest } from '../../shell/twitch/helix';
import { readRefusal } from './refusal';

const SEND_FAILED = 'Failed to send message';

interface SendReply {
  data?: { is_sent?: unknown; drop_reason?: { message?: unknown } | null }[];
}

/**
 * Posts one chat message as `senderId`, as a reply to `replyParentId` when given; fails with an error whose message
 * is the text to show the user. A failed request, or a refusal that is not JSON, is passed on unchanged.
 */
export async function sendChatMessage(
  accessToken: string,
  senderId: string,
  broadcasterId: string,
  message: string,
  replyParentId?: string,
): Promise<void> {
  let response: Response;
  try {
    response = await helixRequest('/helix/chat/messages', accessToken, {
      method: 'POST',
      json: {
        broadcaster_id: broadcasterId,
        sender_id: senderId,
        message,
        ...(replyParentId && { reply_parent_message_id: replyParentId }),
      },
    });
  } catch (error) {
    if (!(error instanceof TwitchRequestError)) throw error;
    throw new Error(readRefusal(error).message || SEND_FAILED, { cause: error });
  }

  // Twitch answers 200 with `is_sent: false` when it drops a message (AutoMod, slow mode, bans): that is a failure
  // the user must see, not a success.
  const reply = (await response.json().catch(() => null)) as SendReply | null;
  const result = reply?.data?.[0];
  if (result && result.is_sent === false) {
    const reason = result.drop_reason?.message;
    throw new Error(typeof reason === 'string' && reason ? reason : SEND_FAILED);
  }
}

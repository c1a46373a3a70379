export interface MessageStamp {
  messageId?: string;
  timestamp?: string;
}

export interface SubscriptionRef {
  type: string;
  version: string;
  [field: string]: unknown;
}

export interface MessageMetadata {
  message_id: string;
  message_type: string;
  message_timestamp: string;
  subscription_type?: string;
  subscription_version?: string;
}

export interface EventSubMessage<Payload = Record<string, unknown>> {
  metadata: MessageMetadata;
  payload: Payload;
}

export interface ChatUser {
  id: string;
  login: string;
  name: string;
}

export interface ChatMessageFields {
  broadcaster: ChatUser;
  chatter: ChatUser;
  messageId: string;
  /** Shared chat: the channel where the message was first sent, its message id there and its badges. */
  source?: (ChatUser & { messageId: string; badges?: unknown[] }) | null;
  text: string;
  fragments: unknown[];
  color?: string;
  badges?: unknown[];
  messageType?: string;
  cheer?: unknown;
  reply?: unknown;
  rewardId?: string | null;
}

export function welcomeMessage(
  session: { id: string; connectedAt: string; keepaliveTimeoutSeconds: number },
  stamp?: MessageStamp,
): EventSubMessage;
export function keepaliveMessage(stamp?: MessageStamp): EventSubMessage;
export function reconnectMessage(session: { id: string; connectedAt: string; reconnectUrl: string }, stamp?: MessageStamp): EventSubMessage;
export function notificationMessage<S extends SubscriptionRef, E extends Record<string, unknown>>(
  subscription: S,
  event: E,
  stamp?: MessageStamp,
): EventSubMessage<{ subscription: S; event: E }>;
export function revocationMessage<S extends SubscriptionRef>(subscription: S, stamp?: MessageStamp): EventSubMessage<{ subscription: S }>;
export function broadcasterFields(broadcaster: ChatUser): Record<string, string>;
export function chatFragment(type: string, text: string, fields?: Record<string, unknown>): Record<string, unknown>;
export function chatMessageEvent(fields: ChatMessageFields): Record<string, unknown>;

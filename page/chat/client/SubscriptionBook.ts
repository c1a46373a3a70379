import { TwitchRequestError, helixJson, helixRequest } from '../../shell/twitch/helix';
import {
  CHANNEL_SUBSCRIPTION_TYPES,
  type ChannelSubscriptionType,
  SUBSCRIPTIONS_PATH,
  findSubscriptionId,
} from './findChatSubscription';
import { readRefusal } from './refusal';

const SUBSCRIBE_FAILED = 'Failed to subscribe to chat';

interface SubscriptionReply {
  data?: { id?: unknown }[];
}

export interface SubscriptionBookDeps {
  credentials(): { accessToken: string | null; userId: string | null };
  /** Whether some listener still wants the channel. */
  isListened(broadcasterId: string): boolean;
  /** An error text for the panels, or null when the error is over. */
  reportError(error: string | null): void;
}

/**
 * Which channels are subscribed on the socket's session, each to its messages and its moderation events: creating
 * them (at once, or queued until the next welcome), deleting them, and the replies that come after their session
 * has ended.
 */
export class SubscriptionBook {
  /**
   * Per channel subscribed on this session, its subscriptions: each the id Twitch gave, or null for one Twitch
   * already had and whose id could not be found (it cannot be deleted and ends with the session).
   */
  private readonly entries = new Map<string, (string | null)[]>();
  /** Channels to subscribe when the next session starts. */
  private readonly pending = new Set<string>();
  /** Channels whose creation request is under way on this session. */
  private readonly creating = new Set<string>();
  /**
   * The session the entries belong to. A handover renames it and keeps it the same object, so a reply that comes
   * across a handover still counts; a new session is a new object, and a reply for the old one is dropped.
   */
  private session: { id: string } | null = null;

  constructor(private readonly deps: SubscriptionBookDeps) {}

  get sessionId(): string | null {
    return this.session?.id ?? null;
  }

  has(broadcasterId: string): boolean {
    return this.entries.has(broadcasterId);
  }

  queue(broadcasterId: string): void {
    this.pending.add(broadcasterId);
  }

  unqueue(broadcasterId: string): void {
    this.pending.delete(broadcasterId);
  }

  /** A new session: it has no subscriptions, so every queued channel is created on it. */
  startSession(sessionId: string): void {
    this.session = { id: sessionId };
    this.entries.clear();
    this.creating.clear();
    this.createPending();
  }

  /** Twitch moved the session to a new connection with its subscriptions: only the id of the transport changes. */
  moveSession(sessionId: string): void {
    if (this.session) this.session.id = sessionId;
    else this.session = { id: sessionId };
    this.createPending();
  }

  /** The session ended with its subscriptions; the `listened` channels are subscribed again on the next one. */
  endSession(listened: Iterable<string>): void {
    this.forget();
    for (const broadcasterId of listened) this.pending.add(broadcasterId);
  }

  /** Forgets the session and its subscriptions; the queue stays. */
  forget(): void {
    this.session = null;
    this.entries.clear();
    this.creating.clear();
  }

  private createPending(): void {
    const queued = [...this.pending];
    this.pending.clear();
    for (const broadcasterId of queued) void this.create(broadcasterId);
  }

  /** Subscribes the channel to every type it needs, all at once; the channel's entry is written when all have replied. */
  async create(broadcasterId: string): Promise<void> {
    const { accessToken, userId } = this.deps.credentials();
    const session = this.session;
    if (!accessToken || !userId || !session || this.entries.has(broadcasterId)) return;
    // One request per channel, type and session: a second one would only be refused as a conflict.
    if (this.creating.has(broadcasterId)) return;
    this.creating.add(broadcasterId);
    const isCurrent = () => this.session === session;

    try {
      const outcomes = await Promise.all(
        CHANNEL_SUBSCRIPTION_TYPES.map((type) => this.createOne(type, broadcasterId, accessToken, userId, session, isCurrent)),
      );
      if (!isCurrent()) return;
      const made = outcomes.filter((outcome) => outcome.made);
      const failure = outcomes.find((outcome) => !outcome.made);
      // What was made is kept, so that it is deleted with the channel; nothing made leaves the channel to the next try.
      const error = failure ? failure.error : null;
      if (made.length > 0) this.store(broadcasterId, made.map((outcome) => outcome.id), error);
      else this.deps.reportError(error);
    } finally {
      if (isCurrent()) this.creating.delete(broadcasterId);
    }
  }

  private async createOne(
    type: ChannelSubscriptionType,
    broadcasterId: string,
    accessToken: string,
    userId: string,
    session: { id: string },
    isCurrent: () => boolean,
  ): Promise<{ made: true; id: string | null } | { made: false; error: string }> {
    try {
      const reply = await helixJson<SubscriptionReply>(SUBSCRIPTIONS_PATH, accessToken, {
        method: 'POST',
        json: {
          type,
          version: '1',
          condition: { broadcaster_user_id: broadcasterId, user_id: userId },
          transport: { method: 'websocket', session_id: session.id },
        },
      });
      const id = reply?.data?.[0]?.id;
      if (typeof id !== 'string' || id === '') throw new Error('Subscription reply lacks data[0].id');
      return { made: true, id };
    } catch (error) {
      if (isCurrent() && error instanceof TwitchRequestError && error.status === 409) {
        console.log('Subscription already exists for', broadcasterId);
        return { made: true, id: await this.lookUp(accessToken, userId, type, broadcasterId, session.id) };
      }
      return { made: false, error: isCurrent() ? this.failureText(error) : SUBSCRIBE_FAILED };
    }
  }

  /** The id of the subscription Twitch already had; null, and logged, when it cannot be found. */
  private async lookUp(accessToken: string, userId: string, type: ChannelSubscriptionType, broadcasterId: string, sessionId: string) {
    try {
      const id = await findSubscriptionId(accessToken, userId, type, broadcasterId, sessionId);
      if (id === null) console.error('Failed to look up subscription:', broadcasterId);
      return id;
    } catch (error) {
      console.error('Failed to look up subscription:', error);
      return null;
    }
  }

  private store(broadcasterId: string, ids: (string | null)[], error: string | null): void {
    this.entries.set(broadcasterId, ids);
    this.deps.reportError(error);
    // Its last listener left while the requests were under way.
    if (!this.deps.isListened(broadcasterId)) void this.remove(broadcasterId);
  }

  /** Logs a refused or failed creation; the text for the panels. */
  private failureText(error: unknown): string {
    if (error instanceof TwitchRequestError) {
      let refusal: { body: unknown; message: string };
      try {
        refusal = readRefusal(error);
      } catch (parseError) {
        console.error('Failed to create subscription:', parseError);
        return SUBSCRIBE_FAILED;
      }
      console.error('Failed to create subscription:', refusal.body);
      return refusal.message || SUBSCRIBE_FAILED;
    }
    console.error('Failed to create subscription:', error);
    return SUBSCRIBE_FAILED;
  }

  /** Deletes the channel's subscriptions; the entry goes at once, the requests follow and their replies are not read. */
  async remove(broadcasterId: string): Promise<void> {
    const { accessToken } = this.deps.credentials();
    const ids = this.entries.get(broadcasterId);
    if (!ids || !accessToken) return;
    this.entries.delete(broadcasterId);
    await Promise.all(
      ids.map(async (id) => {
        if (id == null) return;
        try {
          await helixRequest(SUBSCRIPTIONS_PATH, accessToken, { method: 'DELETE', query: { id } });
        } catch (error) {
          console.error('Failed to delete subscription:', error);
        }
      }),
    );
  }
}

import { TwitchRequestError, helixJson, helixRequest } from '../../shell/twitch/helix';
import { waitUntilReset } from '../../shell/twitch/helixLimiter';
import type { ChannelStatus } from './chatTypes';
import type { Revocation } from './eventSubFrames';
import {
  CHANNEL_SUBSCRIPTION_TYPES,
  CHAT_MESSAGE_TYPE,
  type ChannelSubscriptionType,
  SUBSCRIPTIONS_PATH,
  findSubscriptionId,
} from './findChatSubscription';
import { JoinBudget } from './joinBudget';
import { subscriptionCondition } from './subscriptionConditions';
import { readRefusal } from './refusal';
import { banRetryDelayMs, createRetryDelayMs } from './retryDelays';

const SUBSCRIBE_FAILED = 'Failed to subscribe to chat';
export const CHAT_IS_BACK = 'Chat is back';

interface SubscriptionReply {
  data?: { id?: unknown }[];
}

export interface SubscriptionBookDeps {
  credentials(): { accessToken: string | null; userId: string | null };
  /** Whether some listener still wants the channel. */
  isListened(broadcasterId: string): boolean;
  /** The channel shown with sound: its chat is subscribed first. */
  priority(): string | null;
  /** The channel's status changed. */
  statusChanged(broadcasterId: string): void;
  /** A dim line for the channel's panels. */
  notice(broadcasterId: string, text: string): void;
  /** Twitch took a subscription: the connection works. */
  accepted(): void;
}

type Outcome = { made: true; id: string | null } | { made: false; error: unknown };

/** What the book keeps of one listened channel; the retry state outlives sessions, so no reconnect skips a wait. */
interface Channel {
  /** Per type made on this session: the id Twitch gave, or null for one Twitch had whose id could not be found. */
  made: Map<ChannelSubscriptionType, string | null>;
  status: ChannelStatus;
  /** Which schedule the failures in a row follow, and how many there were. */
  retry: { kind: 'ban' | 'create'; attempt: number } | null;
  /** No creation before this clock time. */
  notBefore: number;
  timer: ReturnType<typeof setTimeout> | null;
  creating: boolean;
  /** Banned or timed out since chat last worked: the panel hears when it is back. */
  wasBanned: boolean;
}

/**
 * Which channels are subscribed on the socket's session, each to its messages and its moderation events: creating
 * them (at once, or queued until the next welcome) within Twitch's join limit, retrying every failed one on its
 * schedule, deleting them, handling revocations, and the replies that come after their session has ended.
 */
export class SubscriptionBook {
  private readonly channels = new Map<string, Channel>();
  /** Channels to subscribe when the next session starts. */
  private readonly pending = new Set<string>();
  private readonly joins = new JoinBudget();
  /**
   * The session the entries belong to. A handover renames it and keeps it the same object, so a reply that comes
   * across a handover still counts; a new session is a new object, and a reply for the old one is dropped.
   */
  private session: { id: string } | null = null;

  constructor(private readonly deps: SubscriptionBookDeps) {}

  get sessionId(): string | null {
    return this.session?.id ?? null;
  }

  /** Whether the channel has subscriptions on this session, or a creation or a retry under way. */
  has(broadcasterId: string): boolean {
    const channel = this.channels.get(broadcasterId);
    return channel !== undefined && (channel.made.size > 0 || channel.creating || channel.timer !== null);
  }

  status(broadcasterId: string): ChannelStatus | null {
    return this.channels.get(broadcasterId)?.status ?? null;
  }

  queue(broadcasterId: string): void {
    this.pending.add(broadcasterId);
  }

  unqueue(broadcasterId: string): void {
    this.pending.delete(broadcasterId);
  }

  /** A new session: it has no subscriptions, so every queued channel is created on it. */
  startSession(sessionId: string): void {
    this.forget();
    this.session = { id: sessionId };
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

  /** Forgets the session and its subscriptions; the queue, and each channel's place in its retry schedule, stay. */
  forget(): void {
    this.session = null;
    for (const channel of this.channels.values()) {
      channel.made.clear();
      channel.creating = false;
      this.cancelRetry(channel);
    }
  }

  /** The active channel first, so that its chat comes back before the others when the join limit spreads them. */
  private createPending(): void {
    const priority = this.deps.priority();
    const queued = [...this.pending].sort((a, b) => Number(b === priority) - Number(a === priority));
    this.pending.clear();
    for (const broadcasterId of queued) void this.create(broadcasterId);
  }

  /**
   * Subscribes the channel to every type it still lacks: its messages first (a chat join, within the page's join
   * budget), then its moderation events together. Waits for its retry time and its join slot when either is later.
   */
  async create(broadcasterId: string): Promise<void> {
    const { accessToken, userId } = this.deps.credentials();
    const session = this.session;
    if (!accessToken || !userId || !session) return;
    const channel = this.channelOf(broadcasterId);
    if (channel.creating || channel.timer !== null || channel.made.size === CHANNEL_SUBSCRIPTION_TYPES.length) return;
    const now = Date.now();
    const earliest = Math.max(now, channel.notBefore);
    const at = channel.made.has(CHAT_MESSAGE_TYPE) ? earliest : this.joins.book(earliest);
    if (at > now) {
      channel.timer = setTimeout(() => {
        channel.timer = null;
        void this.send(broadcasterId, channel, session);
      }, at - now);
      return;
    }
    await this.send(broadcasterId, channel, session);
  }

  private async send(broadcasterId: string, channel: Channel, session: { id: string }): Promise<void> {
    const { accessToken, userId } = this.deps.credentials();
    const isCurrent = () => this.session === session && this.channels.get(broadcasterId) === channel;
    if (!accessToken || !userId || !isCurrent() || channel.creating) return;
    channel.creating = true;
    try {
      const create = (type: ChannelSubscriptionType) => this.createOne(type, broadcasterId, accessToken, userId, session, isCurrent);
      if (!channel.made.has(CHAT_MESSAGE_TYPE)) {
        const outcome = await create(CHAT_MESSAGE_TYPE);
        if (!isCurrent()) return;
        if (!outcome.made) {
          this.failed(broadcasterId, channel, outcome.error);
          return;
        }
        this.madeChat(broadcasterId, channel, outcome.id);
        if (!isCurrent() || !this.deps.isListened(broadcasterId)) return;
      }
      const missing = CHANNEL_SUBSCRIPTION_TYPES.filter((type) => !channel.made.has(type));
      const outcomes = await Promise.all(missing.map(create));
      if (!isCurrent()) return;
      let failure: { made: false; error: unknown } | undefined;
      missing.forEach((type, index) => {
        const outcome = outcomes[index];
        if (outcome.made) channel.made.set(type, outcome.id);
        else failure ??= outcome;
      });
      // The messages flow; the moderation events still missing follow on the ordinary schedule.
      if (failure) this.scheduleRetry(broadcasterId, channel, 'create', this.logFailure(failure.error).retryInMs);
      else channel.retry = null;
    } finally {
      if (isCurrent()) channel.creating = false;
      // Its last listener left while the requests were under way: what this session has of it is deleted.
      if (this.channels.get(broadcasterId) === channel && !this.deps.isListened(broadcasterId)) {
        if (isCurrent()) void this.remove(broadcasterId);
        else this.channels.delete(broadcasterId);
      }
    }
  }

  private madeChat(broadcasterId: string, channel: Channel, id: string | null): void {
    channel.made.set(CHAT_MESSAGE_TYPE, id);
    channel.retry = null;
    channel.notBefore = 0;
    this.setStatus(broadcasterId, channel, { kind: 'live' });
    this.deps.accepted();
    if (channel.wasBanned) {
      channel.wasBanned = false;
      this.deps.notice(broadcasterId, CHAT_IS_BACK);
    }
  }

  /** The channel's messages were refused: banned (403), or refused with Twitch's message, and tried again later. */
  private failed(broadcasterId: string, channel: Channel, error: unknown): void {
    const { message, retryInMs } = this.logFailure(error);
    if (error instanceof TwitchRequestError && error.status === 403) {
      this.banned(broadcasterId, channel);
      return;
    }
    const retryAt = this.scheduleRetry(broadcasterId, channel, 'create', retryInMs);
    this.setStatus(broadcasterId, channel, { kind: 'refused', message, retryAt });
  }

  /** Banned or timed out: Twitch refuses the channel's chat until it lifts, and says for how long only to the channel. */
  private banned(broadcasterId: string, channel: Channel): void {
    channel.wasBanned = true;
    const retryAt = this.scheduleRetry(broadcasterId, channel, 'ban', null);
    this.setStatus(broadcasterId, channel, { kind: 'banned', retryAt });
  }

  /**
   * Arms the channel's next creation: after `waitMs` when Twitch named a wait, else at the schedule's next step.
   * Returns its clock time.
   */
  private scheduleRetry(broadcasterId: string, channel: Channel, kind: 'ban' | 'create', waitMs: number | null): number {
    const attempt = channel.retry?.kind === kind ? channel.retry.attempt + 1 : 0;
    channel.retry = { kind, attempt };
    const delay = waitMs ?? (kind === 'ban' ? banRetryDelayMs(attempt) : createRetryDelayMs(attempt));
    channel.notBefore = Date.now() + delay;
    this.cancelRetry(channel);
    channel.timer = setTimeout(() => {
      channel.timer = null;
      void this.create(broadcasterId);
    }, delay);
    return channel.notBefore;
  }

  private cancelRetry(channel: Channel): void {
    if (channel.timer !== null) clearTimeout(channel.timer);
    channel.timer = null;
  }

  /** A revocation that the client does not handle itself: the channel's chat is lost on this session and retried. */
  revoke(revocation: Revocation): void {
    const found = this.findRevoked(revocation);
    if (!found) return;
    const [broadcasterId, channel] = found;
    if (revocation.status === 'chat_user_banned') {
      // Twitch revokes every chat subscription of the channel, one frame each, and takes no new one while the ban
      // lasts: one ban, however many frames tell of it.
      channel.made.clear();
      if (channel.status.kind !== 'banned') this.banned(broadcasterId, channel);
      return;
    }
    console.error('EventSub subscription revoked:', revocation.subscriptionId, revocation.status);
    const type = CHANNEL_SUBSCRIPTION_TYPES.find((known) => known === revocation.type);
    if (type) channel.made.delete(type);
    else channel.made.clear();
    this.scheduleRetry(broadcasterId, channel, 'create', null);
    if (!channel.made.has(CHAT_MESSAGE_TYPE)) this.setStatus(broadcasterId, channel, { kind: 'creating' });
  }

  /** The channel of a revoked subscription: by its condition, else by the id Twitch gave at creation. */
  private findRevoked(revocation: Revocation): [string, Channel] | null {
    const byCondition = revocation.broadcasterId === null ? undefined : this.channels.get(revocation.broadcasterId);
    if (byCondition) return [revocation.broadcasterId!, byCondition];
    for (const entry of this.channels) {
      if ([...entry[1].made.values()].includes(revocation.subscriptionId)) return entry;
    }
    return null;
  }

  private channelOf(broadcasterId: string): Channel {
    let channel = this.channels.get(broadcasterId);
    if (!channel) {
      channel = { made: new Map(), status: { kind: 'creating' }, retry: null, notBefore: 0, timer: null, creating: false, wasBanned: false };
      this.channels.set(broadcasterId, channel);
    }
    return channel;
  }

  private setStatus(broadcasterId: string, channel: Channel, status: ChannelStatus): void {
    channel.status = status;
    this.deps.statusChanged(broadcasterId);
  }

  private async createOne(
    type: ChannelSubscriptionType,
    broadcasterId: string,
    accessToken: string,
    userId: string,
    session: { id: string },
    isCurrent: () => boolean,
  ): Promise<Outcome> {
    try {
      const reply = await helixJson<SubscriptionReply>(SUBSCRIPTIONS_PATH, accessToken, {
        method: 'POST',
        json: {
          type,
          version: '1',
          condition: subscriptionCondition(type, broadcasterId, userId),
          transport: { method: 'websocket', session_id: session.id },
        },
      });
      const id = reply?.data?.[0]?.id;
      if (typeof id !== 'string' || id === '') throw new Error('Subscription reply lacks data[0].id');
      return { made: true, id };
    } catch (error) {
      if (isCurrent() && error instanceof TwitchRequestError && error.status === 409) {
        return { made: true, id: await this.lookUp(accessToken, userId, type, broadcasterId, session.id) };
      }
      return { made: false, error };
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

  /**
   * Logs a refused or failed creation; the text for the panels, and the wait Twitch asked for (a 429's reset), or
   * null for the schedule's own.
   */
  private logFailure(error: unknown): { message: string; retryInMs: number | null } {
    if (!(error instanceof TwitchRequestError)) {
      console.error('Failed to create subscription:', error);
      return { message: SUBSCRIBE_FAILED, retryInMs: null };
    }
    const retryInMs = error.status === 429 ? waitUntilReset(error.headers) : null;
    try {
      const refusal = readRefusal(error);
      console.error('Failed to create subscription:', refusal.body);
      return { message: refusal.message || SUBSCRIBE_FAILED, retryInMs };
    } catch (parseError) {
      console.error('Failed to create subscription:', parseError);
      return { message: SUBSCRIBE_FAILED, retryInMs };
    }
  }

  /** Deletes the channel's subscriptions and forgets it; the requests follow and their replies are not read. */
  async remove(broadcasterId: string): Promise<void> {
    const { accessToken } = this.deps.credentials();
    const channel = this.channels.get(broadcasterId);
    if (!channel || !accessToken) return;
    this.cancelRetry(channel);
    // A creation under way deletes what it made once it has its replies.
    if (channel.creating) return;
    this.channels.delete(broadcasterId);
    await Promise.all(
      [...channel.made.values()].map(async (id) => {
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

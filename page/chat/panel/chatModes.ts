import type { ChatSettings } from '../client/chatSettings';

/** One active chat mode as its chip shows it, with the longer explanation of its tooltip. */
export interface ModeChip {
  key: string;
  label: string;
  title: string;
}

/** Minutes in the largest whole unit they fill: "10 min", "1 h", "7 d". */
export function formatMinutes(minutes: number): string {
  if (minutes >= 1440 && minutes % 1440 === 0) return `${minutes / 1440} d`;
  if (minutes >= 60 && minutes % 60 === 0) return `${minutes / 60} h`;
  return `${minutes} min`;
}

/** The chips of the modes that are on, in a fixed order. */
export function modeChips(settings: ChatSettings | null): ModeChip[] {
  if (!settings) return [];
  const chips: ModeChip[] = [];
  if (settings.slowSeconds !== null) {
    chips.push({ key: 'slow', label: `Slow ${settings.slowSeconds} s`, title: `Slow mode: one message every ${settings.slowSeconds} seconds` });
  }
  if (settings.emoteOnly) chips.push({ key: 'emote', label: 'Emote-only', title: 'Emote-only mode: only messages made of emotes are sent' });
  if (settings.followersMinutes !== null) {
    const wait = settings.followersMinutes;
    chips.push({
      key: 'followers',
      label: wait === 0 ? 'Followers-only' : `Followers-only ${formatMinutes(wait)}`,
      title: wait === 0 ? 'Followers-only mode: followers may chat' : `Followers-only mode: viewers who have followed for ${formatMinutes(wait)} may chat`,
    });
  }
  if (settings.subscribersOnly) chips.push({ key: 'subscribers', label: 'Subscribers-only', title: 'Subscribers-only mode: subscribers may chat' });
  if (settings.unique) chips.push({ key: 'unique', label: 'Unique', title: 'Unique chat: a message repeating a recent one is refused' });
  return chips;
}

export const EMOTE_ONLY_NOTE = 'Emote-only chat: Twitch refuses a message with anything but emotes';

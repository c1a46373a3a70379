import type { MessageLine } from './chatLines';

/** Announcement colours Twitch names; any other value is drawn as its primary colour. */
const ANNOUNCEMENT_COLORS = new Set(['PRIMARY', 'BLUE', 'GREEN', 'ORANGE', 'PURPLE']);

const KIND_CLASSES = { highlighted: 'chat-line--highlighted', intro: 'chat-line--intro', powerUp: 'chat-line--power-up' } as const;

/** The classes that draw a line as its kind: a notice of its type, a highlighted or first message, an action. */
export function lineClasses(message: MessageLine, { compact, mention }: { compact: boolean; mention: boolean }): string {
  const classes = ['chat-line'];
  if (compact) classes.push('chat-line--compact');
  if (mention) classes.push('chat-line--mention');
  if (message.messageKind) classes.push(KIND_CLASSES[message.messageKind]);
  if (message.action) classes.push('chat-line--action');
  if (message.recent) classes.push('chat-line--recent');
  const event = message.event;
  if (event) {
    classes.push('chat-line--event', `chat-line--event-${event.kind}`);
    if (event.kind === 'announcement') {
      const color = event.color && ANNOUNCEMENT_COLORS.has(event.color) ? event.color : 'PRIMARY';
      classes.push(`chat-line--announcement-${color.toLowerCase()}`);
    }
  }
  return classes.join(' ');
}

/** A message's local time as the recent lines show it: "09:05". */
export function shownTime(at: Date): string {
  const two = (value: number) => String(value).padStart(2, '0');
  return `${two(at.getHours())}:${two(at.getMinutes())}`;
}

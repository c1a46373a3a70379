import { memo, useMemo } from 'react';
import { useEnabledEmoteServices } from '../../shell/settings/emoteServiceSwitches';
import { CrossIcon } from '../chatIcons';
import type { Emote, EmoteCategory } from './emoteTypes';
import { serviceCategories } from './serviceCategories';
import { useChannelEmotes } from './useChannelEmotes';
import { useTwitchEmotes } from './useTwitchEmotes';
import './EmotePicker.css';

export interface EmotePickerProps {
  /** The chat panel's channel: its follower emotes are offered too. */
  broadcasterId?: string;
  onSelectEmote: (emote: Emote) => void;
  onClose: () => void;
}

/** The user's emotes by category, over the chat panel's send form. */
export function EmotePicker({ broadcasterId, onSelectEmote, onClose }: EmotePickerProps) {
  const twitch = useTwitchEmotes(broadcasterId);
  const { sets } = useChannelEmotes(broadcasterId ?? '');
  const enabled = useEnabledEmoteServices();
  // The services' categories come after Twitch's, each as soon as its sets have loaded.
  const categories = useMemo(() => [...twitch.categories, ...serviceCategories(sets, enabled)], [twitch.categories, sets, enabled]);
  const loading = twitch.loading && categories.length === 0;

  return (
    <div className="emote-picker" role="dialog" aria-label="Emotes">
      <div className="emote-picker__header">
        <h3 className="emote-picker__title">Emotes</h3>
        <button type="button" className="emote-picker__close" aria-label="Close" onClick={onClose}>
          <CrossIcon />
        </button>
      </div>
      <div className="emote-picker__body">
        {loading ? (
          <div className="emote-picker__loading" role="status" aria-label="Loading emotes">
            <div className="emote-picker__spinner" />
          </div>
        ) : categories.length === 0 ? (
          <p className="emote-picker__empty">No emotes available</p>
        ) : (
          categories.map((category) => (
            <EmoteCategorySection key={category.name} category={category} onSelectEmote={onSelectEmote} />
          ))
        )}
      </div>
    </div>
  );
}

interface EmoteCategorySectionProps {
  category: EmoteCategory;
  onSelectEmote: (emote: Emote) => void;
}

// A catalogue can hold hundreds of emotes: sections redraw only when their own category changes.
const EmoteCategorySection = memo(function EmoteCategorySection({ category, onSelectEmote }: EmoteCategorySectionProps) {
  return (
    <section className="emote-picker__category" aria-label={category.name}>
      <h4 className="emote-picker__category-name">{category.name}</h4>
      <div className="emote-picker__grid">
        {category.emotes.map((emote) => (
          <button
            key={`${emote.id}:${emote.name}`}
            type="button"
            className="emote-picker__emote"
            title={emote.name}
            onClick={() => onSelectEmote(emote)}
          >
            <img src={emote.url} alt={emote.name} loading="lazy" width={28} height={28} />
          </button>
        ))}
      </div>
    </section>
  );
});

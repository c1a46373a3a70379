/** A stream as the strip shows it. */
export interface StripStream {
  id: string;
  name: string;
  picture: string;
}

export interface StreamStripProps {
  /** In the order the streams were added (not their places on screen, which swaps change). */
  streams: readonly StripStream[];
  activeId: string | null;
  /** The streams heard: the active one, and those added to the sound. */
  isAudible?: (id: string) => boolean;
  /** A click on a stream's picture: that stream gets the sound. */
  onSelect: (id: string) => void;
  /** A Shift+click on a stream's picture: it joins the streams heard, or leaves them. */
  onToggleAudible?: (id: string) => void;
}

/** One small picture per stream; the active one is ringed, the heard ones marked. Absent while there are no streams. */
export function StreamStrip({ streams, activeId, isAudible, onSelect, onToggleAudible }: StreamStripProps) {
  if (streams.length === 0) return null;
  return (
    <nav className="stream-strip" aria-label="Streams">
      {streams.map(({ id, name, picture }) => (
        <button
          key={id}
          type="button"
          className="stream-strip__item"
          title={name}
          aria-pressed={id === activeId}
          data-audible={isAudible?.(id) ?? id === activeId}
          onClick={(event) => (event.shiftKey && onToggleAudible ? onToggleAudible(id) : onSelect(id))}
        >
          <img className="stream-strip__picture" src={picture} alt={name} />
        </button>
      ))}
    </nav>
  );
}

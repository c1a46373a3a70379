import { useStreams } from '../../grid/state/useStreams';

/**
 * One small picture per stream, in the order the streams were added (not their places on screen, which swaps
 * change): a click gives that stream the sound. Absent while the grid is empty.
 */
export function StreamStrip() {
  const { streams, activeStreamId, setActiveStream } = useStreams();
  if (streams.length === 0) return null;
  return (
    <nav className="stream-strip" aria-label="Streams">
      {streams.map(({ id, channel }) => (
        <button
          key={id}
          type="button"
          className="stream-strip__item"
          title={channel.display_name}
          aria-pressed={id === activeStreamId}
          onClick={() => setActiveStream(id)}
        >
          <img className="stream-strip__picture" src={channel.thumbnail_url} alt={channel.display_name} />
        </button>
      ))}
    </nav>
  );
}

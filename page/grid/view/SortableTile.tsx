import { useSortable } from '@dnd-kit/sortable';
import { CSS } from '@dnd-kit/utilities';
import { useMemo } from 'react';
import type { StreamEntry } from '../state/streamTypes';
import { StreamTile } from '../tile/StreamTile';

/**
 * One tile as the drag layer sees it: draggable by its handle and a drop target. Its cell comes from the CSS
 * `order` alone, so a swap never moves its node (which would reload the player).
 */
export function SortableTile({ entry, order }: { entry: StreamEntry; order: number }) {
  const { attributes, listeners, setNodeRef, setActivatorNodeRef, transform, transition, isDragging } = useSortable(
    { id: entry.id },
  );
  // The dragged tile renders again at every pointer move; a stable handle lets its content skip that.
  const dragHandle = useMemo(
    () => ({ attributes, listeners, ref: setActivatorNodeRef }),
    [attributes, listeners, setActivatorNodeRef],
  );
  return (
    <div
      ref={setNodeRef}
      className="sortable-tile"
      style={{
        transform: CSS.Transform.toString(transform),
        transition,
        opacity: isDragging ? 0.5 : 1,
        order,
      }}
    >
      <StreamTile entry={entry} dragHandle={dragHandle} />
    </div>
  );
}

import { useSortable } from '@dnd-kit/sortable';
import { CSS } from '@dnd-kit/utilities';
import { useMemo } from 'react';
import type { StreamEntry } from '../state/streamTypes';
import { StreamTile } from '../tile/StreamTile';

/** Whether the tile fills the grid area, lies beneath the one that does, or stands in its cell. */
export type TileFill = 'none' | 'filling' | 'covered';

interface SortableTileProps {
  entry: StreamEntry;
  order: number;
  fill: TileFill;
  onToggleFill: (id: string) => void;
}

/**
 * One tile as the drag layer sees it: draggable by its handle and a drop target. Its cell comes from the CSS
 * `order` alone, so a swap never moves its node (which would reload the player); filling the grid area is a CSS
 * class for the same reason.
 */
export function SortableTile({ entry, order, fill, onToggleFill }: SortableTileProps) {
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
      className={fill === 'filling' ? 'sortable-tile sortable-tile--filling' : 'sortable-tile'}
      inert={fill === 'covered'}
      style={{
        transform: CSS.Transform.toString(transform),
        transition,
        opacity: isDragging ? 0.5 : 1,
        order,
      }}
    >
      <StreamTile entry={entry} dragHandle={dragHandle} filling={fill === 'filling'} onToggleFill={onToggleFill} />
    </div>
  );
}

import {
  DndContext,
  DragOverlay,
  KeyboardSensor,
  PointerSensor,
  closestCenter,
  useSensor,
  useSensors,
} from '@dnd-kit/core';
import type { DragEndEvent, DragStartEvent } from '@dnd-kit/core';
import { SortableContext, rectSortingStrategy, sortableKeyboardCoordinates } from '@dnd-kit/sortable';
import { useMemo, useState } from 'react';
import { LAYOUT_PRESETS } from '../state/layouts';
import type { StreamEntry } from '../state/streamTypes';
import { useStreams } from '../state/useStreams';
import { isDenseLayout } from '../tile/playerMinimum';
import { EmptySlot } from './EmptySlot';
import { SortableTile } from './SortableTile';
import './StreamGrid.css';

/** The drag image glides to the dragged tile's cell after a drop or a cancel. */
const DROP_GLIDE = { duration: 250, easing: 'ease' };

/**
 * The tiles in the cells of the current layout, free cells filled with placeholders. Tiles stay in the document
 * in the order they were added; a drop swaps the CSS order of two tiles, while the drag preview shows it as a move.
 */
export function StreamGrid() {
  const { layout, streams, getStreamOrder, swapStreams } = useStreams();
  const [dragged, setDragged] = useState<StreamEntry | null>(null);
  const sensors = useSensors(
    useSensor(PointerSensor, { activationConstraint: { distance: 8 } }),
    useSensor(KeyboardSensor, { coordinateGetter: sortableKeyboardCoordinates }),
  );
  const { columns, rows, maxStreams } = LAYOUT_PRESETS[layout];
  const screenOrder = useMemo(
    () => streams.map((entry) => entry.id).sort((a, b) => getStreamOrder(a) - getStreamOrder(b)),
    [streams, getStreamOrder],
  );

  const onDragStart = ({ active }: DragStartEvent) => {
    setDragged(streams.find((entry) => entry.id === active.id) ?? null);
  };
  const onDragEnd = ({ active, over }: DragEndEvent) => {
    setDragged(null);
    if (over && over.id !== active.id) swapStreams(String(active.id), String(over.id));
  };

  return (
    <DndContext
      sensors={sensors}
      collisionDetection={closestCenter}
      autoScroll={false}
      onDragStart={onDragStart}
      onDragEnd={onDragEnd}
    >
      <SortableContext items={screenOrder} strategy={rectSortingStrategy}>
        <div
          className={isDenseLayout(layout) ? 'stream-grid stream-grid--dense' : 'stream-grid'}
          style={{
            gridTemplateColumns: `repeat(${columns}, minmax(0, 1fr))`,
            gridTemplateRows: `repeat(${rows}, minmax(0, 1fr))`,
          }}
        >
          {streams.map((entry) => (
            <SortableTile key={entry.id} entry={entry} order={getStreamOrder(entry.id)} />
          ))}
          {Array.from({ length: Math.max(0, maxStreams - streams.length) }, (_, k) => (
            <EmptySlot key={`free-${k}`} order={streams.length + k} />
          ))}
        </div>
      </SortableContext>
      <DragOverlay dropAnimation={DROP_GLIDE}>
        {dragged && <div className="drag-image">{dragged.channel.display_name}</div>}
      </DragOverlay>
    </DndContext>
  );
}

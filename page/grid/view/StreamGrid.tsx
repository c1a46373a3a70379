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
import { SortableContext, rectSwappingStrategy, sortableKeyboardCoordinates } from '@dnd-kit/sortable';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { LAYOUT_PRESETS } from '../state/layouts';
import type { StreamEntry } from '../state/streamTypes';
import { useStreams } from '../state/useStreams';
import { isDenseLayout } from '../tile/playerMinimum';
import { EmptySlot } from './EmptySlot';
import { useGridKeys } from './gridKeys';
import { SortableTile } from './SortableTile';
import './StreamGrid.css';

/** The drag image glides to the dragged tile's cell after a drop or a cancel. */
const DROP_GLIDE = { duration: 250, easing: 'ease' };

/**
 * The tiles in the cells of the current layout, free cells filled with placeholders. Tiles stay in the document
 * in the order they were added; a drop swaps the CSS order of two tiles, and the drag preview shows that swap: only
 * the dragged tile and the one under it trade places.
 */
export function StreamGrid() {
  const { layout, streams, activeStreamId, getStreamOrder, setActiveStream, swapStreams } = useStreams();
  const [dragged, setDragged] = useState<StreamEntry | null>(null);
  // Whether the active tile fills the grid area (the other tiles stay mounted, and keep playing, beneath it).
  const [fillRequested, setFillRequested] = useState(false);
  // An emptied grid ends the fill, so that the next channel added does not start out filling.
  if (fillRequested && activeStreamId === null) setFillRequested(false);
  const filling = fillRequested && activeStreamId !== null;
  const sensors = useSensors(
    useSensor(PointerSensor, { activationConstraint: { distance: 8 } }),
    useSensor(KeyboardSensor, { coordinateGetter: sortableKeyboardCoordinates }),
  );
  const { columns, rows, maxStreams } = LAYOUT_PRESETS[layout];
  const screenOrder = useMemo(
    () => streams.map((entry) => entry.id).sort((a, b) => getStreamOrder(a) - getStreamOrder(b)),
    [streams, getStreamOrder],
  );

  // A tile's fill button: that tile becomes the active one and fills the area, or, filling already, gives it back.
  // Stable, so that the tiles' memo holds; it reads the latest state.
  const fillState = useRef({ filling, activeStreamId });
  useEffect(() => {
    fillState.current = { filling, activeStreamId };
  });
  const toggleTileFill = useCallback(
    (id: string) => {
      const { filling: filled, activeStreamId: active } = fillState.current;
      if (filled && id === active) {
        setFillRequested(false);
        return;
      }
      setActiveStream(id);
      setFillRequested(true);
    },
    [setActiveStream],
  );

  useGridKeys(
    {
      activatePosition: (position) => {
        const id = screenOrder[position];
        if (id !== undefined) setActiveStream(id);
      },
      toggleFill: () => setFillRequested(!filling),
      leaveFill: () => {
        setFillRequested(false);
        return filling;
      },
    },
    dragged !== null,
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
      <SortableContext items={screenOrder} strategy={rectSwappingStrategy} disabled={filling}>
        <div
          className={['stream-grid', isDenseLayout(layout) && 'stream-grid--dense', filling && 'stream-grid--filled'].filter(Boolean).join(' ')}
          style={{
            gridTemplateColumns: `repeat(${columns}, minmax(0, 1fr))`,
            gridTemplateRows: `repeat(${rows}, minmax(0, 1fr))`,
          }}
        >
          {streams.map((entry) => (
            <SortableTile
              key={entry.id}
              entry={entry}
              order={getStreamOrder(entry.id)}
              fill={filling ? (entry.id === activeStreamId ? 'filling' : 'covered') : 'none'}
              onToggleFill={toggleTileFill}
            />
          ))}
          {Array.from({ length: Math.max(0, maxStreams - streams.length) }, (_, k) => (
            <EmptySlot key={`free-${k}`} order={streams.length + k} covered={filling} />
          ))}
        </div>
      </SortableContext>
      <DragOverlay dropAnimation={DROP_GLIDE}>
        {dragged && <div className="drag-image">{dragged.channel.display_name}</div>}
      </DragOverlay>
    </DndContext>
  );
}

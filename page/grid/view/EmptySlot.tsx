/** A free cell of the layout; it takes part in nothing, not even drops. */
export function EmptySlot({ order }: { order: number }) {
  return (
    <div className="empty-slot" style={{ order }}>
      <span className="empty-slot__plus" aria-hidden="true">
        +
      </span>
      <span className="empty-slot__text">Add a channel</span>
    </div>
  );
}

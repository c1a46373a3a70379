import { focusChannelSearch } from '../search/channelSearchField';

/** A free cell of the layout: no drop target, but a click on it puts the cursor in the header's search field. */
export function EmptySlot({ order }: { order: number }) {
  return (
    <button type="button" className="empty-slot" style={{ order }} onClick={focusChannelSearch}>
      <span className="empty-slot__plus" aria-hidden="true">
        +
      </span>
      <span className="empty-slot__text">Add a channel</span>
    </button>
  );
}

import { focusChannelSearch } from '../search/channelSearchField';

/** A free cell of the layout: no drop target, but a click on it puts the cursor in the header's search field. */
export function EmptySlot({ order, covered }: { order: number; covered: boolean }) {
  return (
    <button type="button" className="empty-slot" style={{ order }} onClick={focusChannelSearch} inert={covered}>
      <span className="empty-slot__plus" aria-hidden="true">
        +
      </span>
      <span className="empty-slot__text">Add a channel</span>
    </button>
  );
}

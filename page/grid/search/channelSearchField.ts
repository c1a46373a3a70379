/** The id of the header's search field, so that other views (the grid's free cells) can send the user there. */
export const CHANNEL_SEARCH_FIELD_ID = 'channel-search-field';

/** Puts the cursor in the header's search field; nothing happens while it is disabled (the grid is full). */
export function focusChannelSearch(): void {
  document.getElementById(CHANNEL_SEARCH_FIELD_ID)?.focus();
}

/** The header's channel search field with its drop-down of live channels. */
export function ChannelSearchBox() {
  return null;
}

/** The grid of stream tiles. */
export function StreamGrid() {
  return null;
}

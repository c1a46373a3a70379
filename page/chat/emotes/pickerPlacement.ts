/** Space between the picker and the send form it belongs to. */
export const PICKER_GAP = 8;
/** The picker keeps this far from the window's edges. */
export const PICKER_MARGIN = 8;
/** The picker is never narrower, however narrow its chat column (nine tiles in a small window). */
export const PICKER_MIN_WIDTH = 288;
export const PICKER_MAX_HEIGHT = 256;
/** Less room than this above the form, and more below it: the picker opens downwards. */
const PICKER_MIN_ROOM = 160;

export interface AnchorBox {
  left: number;
  right: number;
  top: number;
  bottom: number;
}

/** Where the picker stands in the window: `bottom` when it opens upwards, `top` when downwards (CSS pixels). */
export interface PickerPlace {
  left: number;
  width: number;
  maxHeight: number;
  top?: number;
  bottom?: number;
}

const clamp = (value: number, low: number, high: number) => Math.max(low, Math.min(value, high));

/**
 * The picker's place for a send form at `anchor` in a window of `viewport`: directly above the form and at least as
 * wide, its right edge on the form's, and always whole inside the window, moved in from an edge as far as needed.
 */
export function placePicker(anchor: AnchorBox, viewport: { width: number; height: number }): PickerPlace {
  const width = Math.max(0, Math.min(Math.max(anchor.right - anchor.left, PICKER_MIN_WIDTH), viewport.width - 2 * PICKER_MARGIN));
  const left = clamp(anchor.right - width, PICKER_MARGIN, viewport.width - PICKER_MARGIN - width);
  const roomAbove = anchor.top - PICKER_GAP - PICKER_MARGIN;
  const roomBelow = viewport.height - anchor.bottom - PICKER_GAP - PICKER_MARGIN;
  if (roomAbove >= Math.min(PICKER_MIN_ROOM, PICKER_MAX_HEIGHT) || roomAbove >= roomBelow) {
    const bottom = clamp(viewport.height - anchor.top + PICKER_GAP, PICKER_MARGIN, viewport.height - PICKER_MARGIN);
    return { left, width, bottom, maxHeight: clamp(viewport.height - bottom - PICKER_MARGIN, 0, PICKER_MAX_HEIGHT) };
  }
  const top = clamp(anchor.bottom + PICKER_GAP, PICKER_MARGIN, viewport.height - PICKER_MARGIN);
  return { left, width, top, maxHeight: clamp(viewport.height - top - PICKER_MARGIN, 0, PICKER_MAX_HEIGHT) };
}

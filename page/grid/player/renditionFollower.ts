import type { PlayerFrame } from './PlayerFrame';
import { chooseRendition } from './renditionBySize';

/** How long a box must keep its size before its player's rendition is chosen again. */
export const RENDITION_SETTLE_MS = 300;
/** The least time between two choices for one player. */
export const RENDITION_INTERVAL_MS = 1000;

/**
 * Keeps one ready player on the rendition its box needs (`chooseRendition`), asking only for changes: the choice
 * follows the box's size and whether the tile is active, and never reloads the player.
 */
export class RenditionFollower {
  #timer: ReturnType<typeof setTimeout> | undefined;
  #lastChoiceAt = -Infinity;
  #asked: string | null = null;
  #ended = false;

  constructor(
    private readonly player: PlayerFrame,
    private readonly box: HTMLElement,
    private readonly isActive: () => boolean,
  ) {}

  /** Chooses at once: the player has just become ready. */
  now() {
    clearTimeout(this.#timer);
    void this.#choose();
  }

  /** The box or the active tile changed: choose again once that has settled, and not within a second of the last. */
  soon() {
    clearTimeout(this.#timer);
    const wait = Math.max(RENDITION_SETTLE_MS, this.#lastChoiceAt + RENDITION_INTERVAL_MS - Date.now());
    this.#timer = setTimeout(() => void this.#choose(), wait);
  }

  end() {
    this.#ended = true;
    clearTimeout(this.#timer);
  }

  async #choose() {
    if (this.#ended || !this.player.ready) return;
    this.#lastChoiceAt = Date.now();
    const qualities = await this.player.ask('getQualities');
    if (this.#ended) return;
    const { width, height } = this.box.getBoundingClientRect();
    const group = chooseRendition(qualities, { width, height, devicePixelRatio: window.devicePixelRatio || 1 }, this.isActive());
    if (group === null || group === this.#asked) return;
    this.#asked = group;
    this.player.call('setQuality', group);
  }
}

/** A 44-byte WAV file with no samples. */
const SILENT_WAV = 'data:audio/wav;base64,UklGRiQAAABXQVZFZm10IBAAAAABAAEARKwAAIhYAQACABAAZGF0YQAAAAA=';

/**
 * Plays nothing, audibly: called inside the user's action that adds a stream, so the web view counts the page
 * as having played sound on a user gesture and lets the active player unmute later.
 */
export function playSilentSound(): void {
  try {
    const audio = new Audio(SILENT_WAV);
    audio.volume = 0;
    void audio.play()?.catch(() => {});
  } catch {
    // A refused playback must not stop the add.
  }
}

import { execFile } from 'node:child_process';
import { mkdir, readFile, rename, stat } from 'node:fs/promises';
import { join } from 'node:path';
import { promisify } from 'node:util';

/**
 * A looping H.264 clip for the fake player's frame, so the real engine decodes video as it does for a stream.
 * Generated with Debian's ffmpeg (libx264, AAC) on first use, never committed: 720p30 at 3 Mbit/s (Twitch's
 * 720p30 rendition), a key frame every 2 s, as two fragmented MP4 files the frame feeds through MediaSource.
 */
export const CLIP = Object.freeze({
  seconds: 8,
  fps: 30,
  width: 1280,
  height: 720,
  // High profile, level 3.1; AAC-LC.
  videoType: 'video/mp4; codecs="avc1.64001F"',
  audioType: 'audio/mp4; codecs="mp4a.40.2"',
  files: Object.freeze({ video: 'video.mp4', audio: 'audio.mp4' }),
});

const run = promisify(execFile);
const FRAGMENTED = ['-movflags', 'frag_keyframe+empty_moov+default_base_moof'];

const exists = (path) => stat(path).then((s) => s.size > 0, () => false);

/** Makes the clip in `dir` unless it is there already; returns `dir`. */
export async function ensurePlayerClip(dir) {
  const paths = Object.values(CLIP.files).map((name) => join(dir, name));
  if ((await Promise.all(paths.map(exists))).every(Boolean)) return dir;
  await mkdir(dir, { recursive: true });
  // Written under temporary names and renamed, so a half-made clip is never taken for a whole one.
  const partial = (name) => join(dir, `partial-${process.pid}-${name}`);
  const { seconds, fps, width, height } = CLIP;
  const args = [
    '-hide_banner', '-loglevel', 'error', '-y',
    '-f', 'lavfi', '-i', `testsrc2=size=${width}x${height}:rate=${fps}:duration=${seconds}`,
    '-f', 'lavfi', '-i', `sine=frequency=440:sample_rate=48000:duration=${seconds}`,
    '-map', '0:v', '-an', '-c:v', 'libx264', '-preset', 'veryfast', '-profile:v', 'high', '-level', '3.1',
    '-pix_fmt', 'yuv420p', '-b:v', '3000k', '-maxrate', '3000k', '-bufsize', '6000k',
    '-g', String(fps * 2), '-keyint_min', String(fps * 2), '-sc_threshold', '0',
    ...FRAGMENTED, '-f', 'mp4', partial(CLIP.files.video),
    '-map', '1:a', '-vn', '-c:a', 'aac', '-b:a', '128k', '-ac', '2',
    ...FRAGMENTED, '-frag_duration', '2000000', '-f', 'mp4', partial(CLIP.files.audio),
  ];
  try {
    await run('ffmpeg', args);
  } catch (err) {
    throw new Error(`cannot make the player clip with ffmpeg (is it installed?): ${err.stderr || err.message}`);
  }
  for (const name of Object.values(CLIP.files)) await rename(partial(name), join(dir, name));
  return dir;
}

/** The clip's files as served, read once per directory. */
export class ClipFiles {
  #dir = null;
  #files = null;

  /** @param {string} dir @param {'video' | 'audio'} track */
  async read(dir, track) {
    if (this.#dir !== dir) {
      this.#dir = dir;
      this.#files = Promise.all(Object.values(CLIP.files).map((name) => readFile(join(dir, name)))).then(
        ([video, audio]) => ({ video, audio }),
      );
      // A failed read is not kept: the next request tries again.
      this.#files.catch(() => {
        if (this.#dir === dir) this.#dir = null;
      });
    }
    return (await this.#files)[track];
  }
}

import { execFile } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdir, readFile, rename, stat } from 'node:fs/promises';
import { join } from 'node:path';
import { promisify } from 'node:util';

/**
 * The renditions a Twitch channel offers, as `getQualities` lists them: the source (group "chunked", usually
 * 1080p60) first, then the transcodes. Each has its own looping H.264 clip, at Twitch's bitrates for that size.
 */
export const RENDITIONS = Object.freeze(
  [
    { group: 'chunked', name: '1080p60 (source)', width: 1920, height: 1080, fps: 60, kbps: 6000, level: '4.2', codec: 'avc1.64002A' },
    { group: '720p30', name: '720p', width: 1280, height: 720, fps: 30, kbps: 3000, level: '3.1', codec: 'avc1.64001F' },
    { group: '480p30', name: '480p', width: 852, height: 480, fps: 30, kbps: 1400, level: '3.0', codec: 'avc1.64001E' },
    { group: '360p30', name: '360p', width: 640, height: 360, fps: 30, kbps: 700, level: '3.0', codec: 'avc1.64001E' },
    { group: '160p30', name: '160p', width: 284, height: 160, fps: 30, kbps: 230, level: '3.0', codec: 'avc1.64001E' },
  ].map((r) => Object.freeze({ ...r, videoType: `video/mp4; codecs="${r.codec}"` })),
);

export const SOURCE_GROUP = 'chunked';

export const renditionOf = (group) => RENDITIONS.find((r) => r.group === group) ?? null;

const SECONDS = 8;
const run = promisify(execFile);
const FRAGMENTED = ['-movflags', 'frag_keyframe+empty_moov+default_base_moof'];

const exists = (path) => stat(path).then((s) => s.size > 0, () => false);

// Written under temporary names and renamed, so a half-made file is never taken for a whole one.
const partial = (path) => `${path}.partial-${process.pid}`;

/**
 * How a clip looks: look 0 is the test pattern every test decodes; the others (each a colour and a motion of its own,
 * so tiles side by side tell apart) are drawn small and scaled to the rendition, which keeps their making quick.
 */
const LOOKS = Object.freeze([
  null,
  ['mandelbrot=size=320x180', 'hue=h=60'],
  ['life=size=160x90:mold=10:ratio=0.3:death_color=#401060:life_color=#ffd000', 'null'],
  ['cellauto=size=320x180:rule=110', 'hue=h=200'],
  ['testsrc2=size=320x180', 'hue=h=120,hflip'],
  ['smptehdbars=size=320x180', 'scroll=horizontal=0.004'],
  ['rgbtestsrc=size=320x180', 'rotate=a=t/2:fillcolor=#103030'],
  ['testsrc=size=320x180', 'hue=H=t'],
  ['mandelbrot=size=320x180:inner=convergence:outer=normalized_iteration_count', 'hue=h=270,vflip'],
]);

/** The number of looks a clip can have (`ensurePlayerClip`'s `looks`, `playerClipLooks`' values). */
export const CLIP_LOOKS = LOOKS.length;

function sourceArgs({ width, height, fps }, look) {
  if (!LOOKS[look]) return ['-f', 'lavfi', '-i', `testsrc2=size=${width}x${height}:rate=${fps}:duration=${SECONDS}`];
  const [source, filter] = LOOKS[look];
  return ['-f', 'lavfi', '-i', `${source}:rate=${fps}`, '-t', String(SECONDS), '-vf', `${filter},scale=${width}x${height}`];
}

function videoArgs(rendition, out, look = 0) {
  const { fps, kbps, level } = rendition;
  return [
    '-hide_banner', '-loglevel', 'error', '-y',
    ...sourceArgs(rendition, look),
    '-c:v', 'libx264', '-preset', 'veryfast', '-profile:v', 'high', '-level', level,
    '-pix_fmt', 'yuv420p', '-b:v', `${kbps}k`, '-maxrate', `${kbps}k`, '-bufsize', `${kbps * 2}k`,
    '-g', String(fps * 2), '-keyint_min', String(fps * 2), '-sc_threshold', '0',
    // No B-frames: each frame is presented when it is decoded, so the clip's presentation times start at 0 and a
    // loop appended in sequence mode joins the last without a gap of the reorder delay.
    '-bf', '0',
    ...FRAGMENTED, '-f', 'mp4', out,
  ];
}

function audioArgs(out) {
  return [
    '-hide_banner', '-loglevel', 'error', '-y',
    '-f', 'lavfi', '-i', `sine=frequency=440:sample_rate=48000:duration=${SECONDS}`,
    '-c:a', 'aac', '-b:a', '128k', '-ac', '2',
    ...FRAGMENTED, '-frag_duration', '2000000', '-f', 'mp4', out,
  ];
}

// A file is named after the ffmpeg arguments that make it, so a clip made with other settings is made anew.
function madeBy(name, args) {
  const digest = createHash('sha256').update(args('').join('\0')).digest('hex').slice(0, 12);
  return `${name}-${digest}.mp4`;
}

/**
 * The looping clips for the fake player's frame, so the real engine decodes video as it does for a stream.
 * Generated with Debian's ffmpeg (libx264, AAC) on first use, never committed: one video file per rendition (a
 * key frame every 2 s) and one audio file, as fragmented MP4 the frame feeds through MediaSource.
 * `fps` is the source's: the frame plays the source unless asked for another rendition.
 */
const videoFileOf = (r, look) => join(r.group, madeBy(look ? `video-look${look}` : 'video', (out) => videoArgs(r, out, look)));
const VIDEO_FILES = new Map(RENDITIONS.map((r) => [r.group, LOOKS.map((_, look) => videoFileOf(r, look))]));

export const CLIP = Object.freeze({
  seconds: SECONDS,
  fps: renditionOf(SOURCE_GROUP).fps,
  audioType: 'audio/mp4; codecs="mp4a.40.2"',
  audioFile: madeBy('audio', audioArgs),
  videoFile: (group, look = 0) => VIDEO_FILES.get(group)?.[look],
});

async function make(path, args) {
  if (await exists(path)) return;
  try {
    await run('ffmpeg', args(partial(path)));
  } catch (err) {
    throw new Error(`cannot make the player clip with ffmpeg (is it installed?): ${err.stderr || err.message}`);
  }
  await rename(partial(path), path);
}

/** Makes the clips in `dir` (looks 0 to `looks` - 1) unless they are there already; returns `dir`. */
export async function ensurePlayerClip(dir, { looks = 1 } = {}) {
  if (!(Number.isInteger(looks) && looks >= 1 && looks <= CLIP_LOOKS)) throw new Error(`looks must be 1 to ${CLIP_LOOKS}`);
  await Promise.all(RENDITIONS.map((r) => mkdir(join(dir, r.group), { recursive: true })));
  const videos = RENDITIONS.flatMap((r) =>
    Array.from({ length: looks }, (_, look) => () => make(join(dir, CLIP.videoFile(r.group, look)), (out) => videoArgs(r, out, look))),
  );
  await make(join(dir, CLIP.audioFile), audioArgs);
  // A few encoders at a time: each ffmpeg uses several cores already.
  const queue = [...videos];
  await Promise.all(Array.from({ length: 4 }, async () => {
    while (queue.length) await queue.shift()();
  }));
  return dir;
}

/** The clips' files as served, each read once per directory. */
export class ClipFiles {
  #dir = null;
  #files = new Map();

  /** @param {string} dir @param {string} file a path inside dir, `CLIP.audioFile` or `CLIP.videoFile(group)` */
  async read(dir, file) {
    if (this.#dir !== dir) {
      this.#dir = dir;
      this.#files.clear();
    }
    let reading = this.#files.get(file);
    if (!reading) {
      reading = readFile(join(dir, file));
      this.#files.set(file, reading);
      // A failed read is not kept: the next request tries again.
      reading.catch(() => {
        if (this.#files.get(file) === reading) this.#files.delete(file);
      });
    }
    return reading;
  }
}

// Mixes decoded channels to mono in the engine, channel by channel, as the converter defines it.
import { f32, wasm } from './wasm.js';

// Frames are mixed a piece at a time: every frame's mix is its own, and the engine's memory, which
// never shrinks, then stays small however long the file.
const PIECE_FRAMES = 65536;

// channels: Float32Arrays of equal length. One channel is its own mix and comes back as it is;
// more give a new Float32Array.
export function downmix(channels) {
  if (channels.length === 1) return channels[0];
  const w = wasm();
  const frames = channels[0]?.length ?? 0;
  const mono = new Float32Array(frames);
  for (let start = 0; start < frames; start += PIECE_FRAMES) {
    const end = Math.min(start + PIECE_FRAMES, frames);
    const input = w.downmix_begin(end - start);
    for (const channel of channels) {
      f32(input, end - start).set(channel.subarray(start, end));
      w.downmix_add(channels.length);
    }
    mono.set(f32(w.downmix_result(), end - start), start);
  }
  w.downmix_end();
  return mono;
}

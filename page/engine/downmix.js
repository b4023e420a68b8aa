// Mixes decoded channels to mono in the engine, channel by channel, as the converter defines it.
import { f32, wasm } from './wasm.js';

// channels: Float32Arrays of equal length. Returns a new Float32Array.
export function downmix(channels) {
  const w = wasm();
  const frames = channels[0]?.length ?? 0;
  const input = w.downmix_begin(frames);
  for (const channel of channels) {
    f32(input, frames).set(channel);
    w.downmix_add(channels.length);
  }
  const mono = f32(w.downmix_result(), frames).slice();
  w.downmix_end();
  return mono;
}

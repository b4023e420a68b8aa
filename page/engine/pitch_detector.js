// The pitch detector: one hop result every quarter window, reported through a callback with the
// index, within the pushed block, of the sample that completed the hop.
import { engineObject, f32, f64, wasm } from './wasm.js';

const HOP_FIELDS = 5;

export class PitchDetector {
  constructor() {
    this.handle = engineObject(this, 'detector_create', 'detector_destroy');
  }

  prepare(sampleRate, minFrequencyHz = 60) {
    const w = wasm();
    w.detector_prepare(this.handle, sampleRate, minFrequencyHz);
    this.sampleRate = sampleRate;
    this.windowSize = w.detector_window_size(this.handle);
    this.hopSize = w.detector_hop_size(this.handle);
  }

  pushSamples(samples, onHop) {
    const w = wasm();
    const maxBlock = w.detector_max_block();
    for (let start = 0; start < samples.length; start += maxBlock) {
      const piece = samples.subarray(start, Math.min(start + maxBlock, samples.length));
      f32(w.detector_input(this.handle), piece.length).set(piece);
      const hopCount = w.detector_push(this.handle, piece.length);
      const records = f64(w.detector_hops(this.handle), hopCount * HOP_FIELDS);
      for (let h = 0; h < hopCount; h++) {
        const r = h * HOP_FIELDS;
        const hop = {
          hasPitch: records[r + 1] !== 0,
          frequencyHz: records[r + 2],
          confidence: records[r + 3],
          rms: records[r + 4],
        };
        onHop(hop, start + records[r]);
      }
    }
  }
}

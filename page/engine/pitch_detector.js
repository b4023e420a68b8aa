// The pitch detector: one hop result every quarter window, reported through a callback with the
// index, within the pushed block, of the sample that completed the hop.
import { HOP_FIELDS, HOP_RECORD, hopFromRecord } from './hop_record.js';
import { engineObject, f32, f64, wasm } from './wasm.js';

// The lowest fundamental the window is sized for unless the user asks for a higher one: the
// engine's own default.
export const defaultMinFrequencyHz = () => wasm().default_min_frequency_hz();

export class PitchDetector {
  constructor() {
    this.handle = engineObject(this, 'detector_create', 'detector_destroy');
  }

  prepare(sampleRate, minFrequencyHz = defaultMinFrequencyHz()) {
    const w = wasm();
    w.detector_prepare(this.handle, sampleRate, minFrequencyHz);
    this.sampleRate = sampleRate;
    this.windowSize = w.detector_window_size(this.handle);
    this.hopSize = w.detector_hop_size(this.handle);
  }

  pushSamples(samples, onHop) {
    this.#pushPieces(samples, (records, start) => {
      for (let r = 0; r < records.length; r += HOP_FIELDS) onHop(hopFromRecord(records, r), start + records[r + HOP_RECORD.index]);
    });
  }

  // The hops of a whole block as one Float64Array of HOP_FIELDS records, each index counted from
  // the block's first sample: the conversion workers hand a stretch's hops to the page in one
  // piece, with no object per hop.
  pushForRecords(samples) {
    const maxHops = Math.floor(samples.length / this.hopSize) + 1;
    const all = new Float64Array(maxHops * HOP_FIELDS);
    let filled = 0;
    this.#pushPieces(samples, (records, start) => {
      all.set(records, filled);
      for (let r = filled; r < filled + records.length; r += HOP_FIELDS) all[r + HOP_RECORD.index] += start;
      filled += records.length;
    });
    return all.subarray(0, filled);
  }

  // Pushes the samples in pieces that the engine's input holds, and calls onPiece(records, start)
  // with each piece's hop records (a view of the engine's memory, good until the next push) and the
  // piece's first sample within `samples`.
  #pushPieces(samples, onPiece) {
    const w = wasm();
    const maxBlock = w.detector_max_block();
    for (let start = 0; start < samples.length; start += maxBlock) {
      const piece = samples.subarray(start, Math.min(start + maxBlock, samples.length));
      f32(w.detector_input(this.handle), piece.length).set(piece);
      const hopCount = w.detector_push(this.handle, piece.length);
      onPiece(f64(w.detector_hops(this.handle), hopCount * HOP_FIELDS), start);
    }
  }
}

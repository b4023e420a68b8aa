// The live rules of "Clean Up Notes" with the detector they read from (engine/live_clean_tracker.h):
// samples in; the detector's hop records, as PitchDetector.pushForRecords gives them, and what a
// MIDI port gets, as NoteTracker.processHopMessages gives it, out.
import { HOP_FIELDS, HOP_RECORD } from './hop_record.js';
import { settingsArguments } from './note_tracker.js';
import { defaultMinFrequencyHz } from './pitch_detector.js';
import { engineObject, f32, f64, i32, wasm } from './wasm.js';

// A copy of the `count` messages that the engine wrote at `pointer`: [kind, number, value] triples.
const copied = (pointer, count) => i32(pointer, count * 3).slice();

export class LiveCleanTracker {
  constructor() {
    this.handle = engineObject(this, 'live_clean_create', 'live_clean_destroy');
  }

  setSettings(settings) {
    wasm().live_clean_set_settings(this.handle, ...settingsArguments(settings));
  }

  // Starts the stream afresh: a sounding note is forgotten silently, the bends carry on.
  prepare(sampleRate, minFrequencyHz = defaultMinFrequencyHz()) {
    const w = wasm();
    w.live_clean_prepare(this.handle, sampleRate, minFrequencyHz);
    this.windowSize = w.live_clean_window_size(this.handle);
    this.hopSize = w.live_clean_hop_size(this.handle);
  }

  // { records, messages } for a block: its hop records, each index counted from the block's first
  // sample, and the messages that its readings send, in order.
  push(samples) {
    const w = wasm();
    const maxBlock = w.detector_max_block();
    const records = new Float64Array((Math.floor(samples.length / this.hopSize) + 1) * HOP_FIELDS);
    const messages = [];
    let filled = 0;
    for (let start = 0; start < samples.length; start += maxBlock) {
      const piece = samples.subarray(start, Math.min(start + maxBlock, samples.length));
      f32(w.live_clean_input(this.handle), piece.length).set(piece);
      const hopCount = w.live_clean_push(this.handle, piece.length);
      records.set(f64(w.live_clean_hops(this.handle), hopCount * HOP_FIELDS), filled);
      for (let r = filled; r < filled + hopCount * HOP_FIELDS; r += HOP_FIELDS) records[r + HOP_RECORD.index] += start;
      filled += hopCount * HOP_FIELDS;
      messages.push(...copied(w.live_clean_messages(this.handle), w.live_clean_message_count(this.handle)));
    }
    return { records: records.subarray(0, filled), messages };
  }

  // The frequency of the newest reading that named the note the port sounds, or 0 while none does.
  soundingHz() {
    return wasm().live_clean_sounding_hz(this.handle);
  }

  // Each of these returns its messages as triples: the note-off of a sounding note and its bend
  // centred; the bend range at the start of a stream; the bend range after its control changed.
  allNotesOff() {
    return copied(wasm().tracker_messages(), wasm().live_clean_finish(this.handle));
  }

  restartBendStream() {
    return copied(wasm().tracker_messages(), wasm().live_clean_restart_bend_stream(this.handle));
  }

  followBendRange() {
    return copied(wasm().tracker_messages(), wasm().live_clean_follow_bend_range(this.handle));
  }
}

// "Clean Up Notes", built by the engine (conversion/note_cleanup.cpp): a file's or a recording's
// notes moved from the hops that decided them to where they sound, stray short notes taken out.
import { readEventRecords, writeEventRecords } from './midi_file.js';
import { settingsArguments } from './note_tracker.js';
import { f64, wasm } from './wasm.js';

const HOP_FIELDS = 5; // position, hasPitch, frequencyHz, confidence, rms: the engine's order

// The hops a tracker was given and where, kept for the clean-up: 40 bytes a hop, about 2 MB for
// ten minutes at 44.1 kHz.
export class HopLog {
  constructor() {
    this.records = new Float64Array(HOP_FIELDS * 4096);
    this.count = 0;
  }

  add(hop, position) {
    if ((this.count + 1) * HOP_FIELDS > this.records.length) {
      const grown = new Float64Array(this.records.length * 2);
      grown.set(this.records);
      this.records = grown;
    }
    this.records.set([position, hop.hasPitch ? 1 : 0, hop.frequencyHz, hop.confidence, hop.rms], this.count * HOP_FIELDS);
    this.count += 1;
  }
}

// events: what a tracker with these settings sent for the logged hops, the stream's end included;
// windowSize: its detector's window at sampleRate. Returns the cleaned-up events.
export function cleanUpNotes(events, hopLog, windowSize, sampleRate, settings) {
  const w = wasm();
  writeEventRecords(events);
  const length = hopLog.count * HOP_FIELDS;
  f64(w.cleanup_hops_buffer(hopLog.count), length).set(hopLog.records.subarray(0, length));
  const count = w.clean_up_notes(events.length, windowSize, sampleRate, ...settingsArguments(settings));
  return readEventRecords(w.cleaned_events(), count);
}

// The Standard MIDI File writer, built by the engine.
import { f64, u8, wasm } from './wasm.js';

export function encodeVarLen(value) {
  const w = wasm();
  const length = w.encode_var_len(value);
  return Array.from(u8(w.scratch_buffer(), length));
}

// events: note events in time order; returns the whole file as a new Uint8Array.
export function buildMidiFile(events, sampleRate, settings) {
  const w = wasm();
  const records = f64(w.midi_events_buffer(events.length), events.length * 4);
  events.forEach((event, i) => {
    records[i * 4] = event.type === 'on' ? 1 : 0;
    records[i * 4 + 1] = event.note;
    records[i * 4 + 2] = event.type === 'on' ? event.velocity : 0;
    records[i * 4 + 3] = event.sampleIndex;
  });
  const length = w.midi_build(events.length, sampleRate, settings.midiChannel);
  return u8(w.midi_file_bytes(), length).slice();
}

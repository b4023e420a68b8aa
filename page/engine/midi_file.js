// The Standard MIDI File writer, built by the engine.
import { f64, u8, wasm } from './wasm.js';

export function encodeVarLen(value) {
  const w = wasm();
  const length = w.encode_var_len(value);
  return Array.from(u8(w.scratch_buffer(), length));
}

// A note event as the engine's message record: kind (the engine's order), number, value.
const MESSAGE_FIELDS = {
  on: (event) => [0, event.note, event.velocity],
  off: (event) => [1, event.note, 0],
  control: (event) => [2, event.controller, event.value],
  bend: (event) => [3, 0, event.value],
};

// events: note events in time order; returns the whole file as a new Uint8Array.
export function buildMidiFile(events, sampleRate, settings) {
  const w = wasm();
  const records = f64(w.midi_events_buffer(events.length), events.length * 4);
  events.forEach((event, i) => {
    const [kind, number, value] = MESSAGE_FIELDS[event.type](event);
    records[i * 4] = kind;
    records[i * 4 + 1] = number;
    records[i * 4 + 2] = value;
    records[i * 4 + 3] = event.sampleIndex;
  });
  const length = w.midi_build(events.length, sampleRate, settings.midiChannel);
  return u8(w.midi_file_bytes(), length).slice();
}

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
// And back, in the shape the tracker's callbacks give (note_tracker.js, eventsAt).
const EVENT_OF = [
  (note, velocity, sampleIndex) => ({ type: 'on', note, velocity, sampleIndex }),
  (note, _, sampleIndex) => ({ type: 'off', note, sampleIndex }),
  (controller, value, sampleIndex) => ({ type: 'control', controller, value, sampleIndex }),
  (_, value, sampleIndex) => ({ type: 'bend', value, sampleIndex }),
];

// Hands note events to the engine as its event records (at midi_events_buffer).
export function writeEventRecords(events) {
  const records = f64(wasm().midi_events_buffer(events.length), events.length * 4);
  events.forEach((event, i) => {
    const [kind, number, value] = MESSAGE_FIELDS[event.type](event);
    records[i * 4] = kind;
    records[i * 4 + 1] = number;
    records[i * 4 + 2] = value;
    records[i * 4 + 3] = event.sampleIndex;
  });
}

// The note events of `count` event records at pointer.
export function readEventRecords(pointer, count) {
  const records = f64(pointer, count * 4);
  const events = [];
  for (let i = 0; i < count; i++) {
    const [kind, number, value, sampleIndex] = records.subarray(i * 4, i * 4 + 4);
    events.push(EVENT_OF[kind](number, value, sampleIndex));
  }
  return events;
}

// The file's clock, and the tick at which it places an event at sampleIndex.
export const midiTicksPerSecond = () => wasm().midi_ticks_per_second();
export const midiTickOf = (sampleIndex, sampleRate) => wasm().midi_tick_of(sampleIndex, sampleRate);

// events: note events in time order; returns the whole file as a new Uint8Array.
export function buildMidiFile(events, sampleRate, settings) {
  const w = wasm();
  writeEventRecords(events);
  const length = w.midi_build(events.length, sampleRate, settings.midiChannel);
  if (length < 0) throw new Error('The notes for the MIDI file hold an event of a kind the engine does not know');
  return u8(w.midi_file_bytes(), length).slice();
}

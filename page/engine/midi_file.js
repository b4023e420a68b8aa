// The Standard MIDI File writer, built by the engine.
import { kindName, kindNumber } from './message_kind.js';
import { nameToNumber } from './note_math.js';
import { f64, u8, wasm } from './wasm.js';

export function encodeVarLen(value) {
  const w = wasm();
  const length = w.encode_var_len(value);
  return Array.from(u8(w.scratch_buffer(), length));
}

// A note event's number and value in the engine's message record, by its type.
const MESSAGE_FIELDS = {
  on: (event) => [event.note, event.velocity],
  off: (event) => [event.note, 0],
  control: (event) => [event.controller, event.value],
  bend: (event) => [0, event.value],
};
// And back, in the shape the tracker's callbacks give (note_tracker.js, eventsAt).
const EVENT_OF = {
  on: (note, velocity, sampleIndex) => ({ type: 'on', note, velocity, sampleIndex }),
  off: (note, _, sampleIndex) => ({ type: 'off', note, sampleIndex }),
  control: (controller, value, sampleIndex) => ({ type: 'control', controller, value, sampleIndex }),
  bend: (_, value, sampleIndex) => ({ type: 'bend', value, sampleIndex }),
};

// Hands note events to the engine as its event records (at midi_events_buffer).
export function writeEventRecords(events) {
  const records = f64(wasm().midi_events_buffer(events.length), events.length * 4);
  events.forEach((event, i) => {
    const [number, value] = MESSAGE_FIELDS[event.type](event);
    records[i * 4] = kindNumber(event.type);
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
    events.push(EVENT_OF[kindName(kind)](number, value, sampleIndex));
  }
  return events;
}

// The tick at which a file on a clock of ticksPerSecond (its tempo's) places an event at sampleIndex.
export const midiTickOf = (sampleIndex, sampleRate, ticksPerSecond) =>
  wasm().midi_tick_of(sampleIndex, sampleRate, ticksPerSecond);

// A file's tempo from its record at pointer: bpm, its clock (ticks a second, ticks and microseconds
// a quarter), its time signature ({ beats, unit }, or null for a file without one) and the rest it
// opens with, in samples.
function fileTempoOf(pointer) {
  const [bpm, ticksPerSecond, ticksPerQuarter, microsecondsPerQuarter, beats, unit, restSamples] = f64(pointer, 7);
  const meter = beats ? { beats, unit } : null;
  return { bpm, ticksPerSecond, ticksPerQuarter, microsecondsPerQuarter, meter, restSamples };
}

// The tempo of a file written at the default one.
export const defaultFileTempo = () => fileTempoOf(wasm().midi_default_tempo());

// The file's tempo and grid by default: every byte as a file had before it could have them.
export const DEFAULT_BEATS = { bpm: 120, meter: '4/4', grid: 'off', strength: 1 };

// events: note events in time order; settings.beats (DEFAULT_BEATS without it) places them on
// the file's beats as mivo-convert does: bpm 'find' finds the tempo from beatNotes (the events
// without them) and opens the file with the rest that puts the beats found on the file's (--tempo
// auto), a number puts the first sample on beat 1; grid 'off' or a grid's name ("1/16", "1/8T")
// with its strength, 0 to 1. Returns the whole file as a new Uint8Array.
export function buildMidiFile(events, sampleRate, settings, beatNotes = null) {
  const w = wasm();
  const { bpm, meter, grid, strength } = settings.beats ?? DEFAULT_BEATS;
  const [meterBeats, meterUnit] = meter.split('/').map(Number);
  const gridQuarters = grid === 'off' ? 0 : nameToNumber('grid_step_in_quarters', grid);
  if (bpm === 'find' && beatNotes) {
    writeEventRecords(beatNotes);
    if (w.midi_keep_beat_notes(beatNotes.length) < 0) {
      throw new Error('The notes to find the tempo from hold an event of a kind the engine does not know');
    }
  }
  writeEventRecords(events);
  const length = w.midi_build(
    events.length,
    sampleRate,
    settings.midiChannel,
    bpm === 'find' ? 0 : bpm,
    meterBeats,
    meterUnit,
    gridQuarters,
    strength,
  );
  if (length < 0) throw new Error('The notes for the MIDI file hold an event of a kind the engine does not know');
  return u8(w.midi_file_bytes(), length).slice();
}

// As buildMidiFile, with what the file holds: { bytes, events (as placed on its beats, the
// sample positions moved by its rest and its grid), tempo (as defaultFileTempo gives it) }.
export function buildMidiFileWithNotes(events, sampleRate, settings, beatNotes = null) {
  const bytes = buildMidiFile(events, sampleRate, settings, beatNotes);
  const w = wasm();
  const placed = readEventRecords(w.midi_placed_events(), w.midi_placed_count());
  return { bytes, events: placed, tempo: fileTempoOf(w.midi_placed_tempo()) };
}

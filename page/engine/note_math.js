// Note arithmetic and the detection settings record, computed by the engine.
import { f64, u8, wasm } from './wasm.js';

export function midiNoteFromFrequency(freq) {
  return wasm().midi_note_from_frequency(freq);
}

export function noteNameFromMidiNote(n) {
  const w = wasm();
  const length = w.note_name_from_midi_note(n);
  return String.fromCharCode(...u8(w.scratch_buffer(), length));
}

export function velocityFromRms(rms) {
  return wasm().velocity_from_rms(rms);
}

// The engine's number for a key ("C#"), scale ("harmonic-minor") or grid ("1/16") name; the
// controls offer only names it knows.
export function nameToNumber(exportName, name) {
  const w = wasm();
  const length = Math.min(name.length, 64);
  const scratch = u8(w.scratch_buffer(), length);
  for (let i = 0; i < length; i++) scratch[i] = name.charCodeAt(i);
  const number = w[exportName](length);
  if (number < 0) throw new Error(`Unknown name "${name}"`);
  return number;
}

// The settings record for the detection controls' values; the key and scale by name.
export function settingsFromControls(
  sensitivity,
  gateDb,
  transpose,
  midiChannel,
  fixedVelocity,
  fixedVelocityValue,
  scaleKey = 'C',
  scaleType = 'chromatic',
  pitchBendRange = 0,
) {
  const w = wasm();
  const key = nameToNumber('scale_key_from_name', scaleKey);
  const scale = nameToNumber('scale_type_from_name', scaleType);
  const fields = f64(
    w.settings_from_controls(
      sensitivity,
      gateDb,
      transpose,
      midiChannel,
      fixedVelocity ? 1 : 0,
      fixedVelocityValue,
      key,
      scale,
      pitchBendRange,
    ),
    12,
  );
  return {
    noiseGate: fields[0],
    minConfidence: fields[1],
    pitchToleranceCents: fields[2],
    attackHops: fields[3],
    releaseHops: fields[4],
    transposeSemitones: fields[5],
    midiChannel: fields[6],
    fixedVelocity: fields[7] !== 0,
    fixedVelocityValue: fields[8],
    scaleKey: fields[9],
    scaleType: fields[10],
    pitchBendRange: fields[11],
  };
}

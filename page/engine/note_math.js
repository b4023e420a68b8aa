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

// The settings record for the six controls' values.
export function settingsFromControls(sensitivity, gateDb, transpose, midiChannel, fixedVelocity, fixedVelocityValue) {
  const w = wasm();
  const fields = f64(
    w.settings_from_controls(sensitivity, gateDb, transpose, midiChannel, fixedVelocity ? 1 : 0, fixedVelocityValue),
    9,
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
  };
}

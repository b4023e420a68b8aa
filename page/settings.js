// readSettings: a fresh detection settings record from the detection controls, read at the
// moment of the call, so that a moved control counts from the next reading on. Its cleanNotes
// says whether a converted file or a recording gets its notes cleaned up (note_cleanup.js), and
// whether the live port gets the notes of the clean-up's live rules (live_clean_tracker.js).
import { settingsFromControls } from './engine/note_math.js';
import { defaultMinFrequencyHz } from './engine/pitch_detector.js';

const byId = (id) => document.getElementById(id);

export function readSettings() {
  const settings = settingsFromControls(
    parseFloat(byId('sensitivity').value),
    parseFloat(byId('gate').value),
    parseInt(byId('transpose').value, 10),
    parseInt(byId('midiChannel').value, 10),
    byId('fixedVelocity').checked,
    parseInt(byId('fixedVelocityValue').value, 10),
    byId('scaleKey').value,
    byId('scaleType').value,
    parseInt(byId('pitchBendRange').value, 10),
  );
  return { ...settings, cleanNotes: byId('cleanNotes').checked, beats: readBeats() };
}

// The tempo, time signature and grid a recording or a converted file is written at
// (buildMidiFile's settings.beats).
function readBeats() {
  const bpm = heldValue(byId('tempo'));
  const strength = heldValue(byId('quantizeStrength')) / 100;
  return { bpm, meter: byId('meter').value, grid: byId('quantize').value, strength };
}

// A number field's value held to its range; what is not a number is its default.
function heldValue(input) {
  const value = parseFloat(input.value);
  if (Number.isNaN(value)) return parseFloat(input.defaultValue);
  return Math.min(Math.max(value, parseFloat(input.min)), parseFloat(input.max));
}

// A tempo or strength typed outside its range, or not a number, is put back in it, and the status
// line beside the tempo says so.
export function installBeatFieldLimits() {
  const fields = [
    { input: byId('tempo'), says: (held) => `The tempo is 20 to 300 BPM; it is set to ${held}.` },
    { input: byId('quantizeStrength'), says: (held) => `The strength is 0 to 100 %; it is set to ${held}.` },
  ];
  for (const { input, says } of fields) {
    input.addEventListener('change', () => {
      const held = heldValue(input);
      if (held === parseFloat(input.value)) return;
      input.value = String(held);
      byId('tempoStatus').textContent = says(held);
      byId('tempoStatus').hidden = false;
    });
  }
}

// The lowest note's frequency in Hz, which sizes a detector's window when it is prepared.
export function readLowestNote() {
  return parseFloat(byId('lowestNote').value);
}

// The list starts at the engine's default lowest note, which the markup does not repeat.
export function selectDefaultLowestNote() {
  byId('lowestNote').value = String(defaultMinFrequencyHz());
}

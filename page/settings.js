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
  return { ...settings, cleanNotes: byId('cleanNotes').checked };
}

// The lowest note's frequency in Hz, which sizes a detector's window when it is prepared.
export function readLowestNote() {
  return parseFloat(byId('lowestNote').value);
}

// The list starts at the engine's default lowest note, which the markup does not repeat.
export function selectDefaultLowestNote() {
  byId('lowestNote').value = String(defaultMinFrequencyHz());
}

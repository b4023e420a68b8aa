// Find: the tempo of the latest result's notes (a conversion's or a recording's) put in the Tempo
// field, with how sure it is, and that result's file written again at it as mivo-convert's
// --tempo auto writes it: opening with the rest that puts the beats found on the file's beats.
// A tempo typed or left in the field puts the audio's first sample on beat 1, for the next result.
import { byId, oneDecimal } from './dom.js';
import { buildMidiFileWithNotes } from './engine/midi_file.js';
import { findTempo } from './engine/tempo_finder.js';

let latest = null;

// result: { events, beatNotes (its cleaned-up notes, which the tempo is found from whichever
// the file holds), sampleRate, settings (those its file was built with), keep(built) }, keep
// taking the file written again at the tempo found, as buildMidiFileWithNotes gives it.
export function offerForTempoFinding(result) {
  latest = result;
  byId('findTempoBtn').disabled = false;
  byId('tempoStatus').hidden = true;
}

function findLatestTempo() {
  const status = byId('tempoStatus');
  const found = findTempo(latest.beatNotes, latest.sampleRate);
  status.hidden = false;
  if (!found.steady) {
    status.textContent = 'No steady beat found in these notes; the tempo is left as it was.';
    return;
  }
  byId('tempo').value = oneDecimal(found.bpm);
  const beats = { ...latest.settings.beats, bpm: 'find' };
  latest.keep(buildMidiFileWithNotes(latest.events, latest.sampleRate, { ...latest.settings, beats }, latest.beatNotes));
  status.textContent = `Found ${oneDecimal(found.bpm)} BPM, ${Math.round(found.confidence * 100)} % sure; the file is written at it, its beats on the file's.`;
}

export function installTempoFinding() {
  byId('findTempoBtn').addEventListener('click', findLatestTempo);
}

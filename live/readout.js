// What the live readout and level meter show for the last hop heard and the level smoothed over
// the hops. The detector's worker works it out, so that it can tell the page of a readout only when
// what the page would show has changed.
import { oneDecimal } from '../page/dom.js';
import { midiNoteFromFrequency, noteNameFromMidiNote } from '../page/engine/note_math.js';

const IDLE_LINE = 'Listening for a single note or voice line...';
export const SILENT_HOP = { hasPitch: false, frequencyHz: 0, confidence: 0, rms: 0 };

// { note, sub, silent, level, rms }: the two lines of text, whether the note is greyed, the meter's
// scale and the smoothed level it came from. The scale goes in steps of half a per cent, so that a
// fading level soon stops changing what is shown.
export function readoutOf(hop, smoothedRms) {
  const level = Math.round(Math.min(1, Math.max(0, smoothedRms * 4)) * 200) / 200;
  if (!hop.hasPitch) return { note: '--', sub: IDLE_LINE, silent: true, level, rms: smoothedRms };
  const exact = midiNoteFromFrequency(hop.frequencyHz);
  const nearest = Math.round(exact);
  const cents = Math.round((exact - nearest) * 100) + 0; // + 0 turns a minus zero into zero
  const sub = `${oneDecimal(hop.frequencyHz)} Hz  (${cents >= 0 ? '+' : ''}${cents}c)`;
  return { note: noteNameFromMidiNote(nearest), sub, silent: false, level, rms: smoothedRms };
}

// Whether two readouts look the same; the level behind an unchanged scale does not count.
export function looksTheSame(a, b) {
  return a.note === b.note && a.sub === b.sub && a.silent === b.silent && a.level === b.level;
}

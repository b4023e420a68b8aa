// The tempo of a result's notes, found by the engine from their onsets (midi/tempo_finder.h).
import { writeEventRecords } from './midi_file.js';
import { f64, wasm } from './wasm.js';

// events: note events in time order. Returns { steady, bpm, firstBeatSeconds, confidence (0 to
// 1) }; where no steady beat is found, steady is false and the rest says nothing.
export function findTempo(events, sampleRate) {
  const w = wasm();
  writeEventRecords(events);
  if (w.find_tempo(events.length, sampleRate) < 0) {
    throw new Error('The notes hold an event of a kind the engine does not know');
  }
  const [steady, bpm, firstBeatSeconds, confidence] = f64(w.scratch_buffer(), 4);
  return { steady: steady === 1, bpm, firstBeatSeconds, confidence };
}

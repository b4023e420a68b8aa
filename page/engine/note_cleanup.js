// "Clean Up Notes", built by the engine (engine/note_cleanup.cpp): a file's or a recording's
// notes moved from the hops that decided them to where they sound, stray short notes taken out.
import { readEventRecords, writeEventRecords } from './midi_file.js';
import { wasm } from './wasm.js';

// events: what a tracker sent for the hops of hopLog (hop_log.js), the stream's end included, at
// sampleRate. Returns the cleaned-up events; the log is used up, its memory given back.
export function cleanUpNotes(events, hopLog, sampleRate) {
  const w = wasm();
  writeEventRecords(events);
  const count = w.clean_up_notes(hopLog.handle, events.length, sampleRate);
  hopLog.release();
  if (count < 0) throw new Error('The notes to clean up hold an event of a kind the engine does not know');
  return readEventRecords(w.cleaned_events(), count);
}

// The note tracker: debounced note-on and note-off through callbacks, the note-off first.
import { engineObject, wasm } from './wasm.js';

const NONE = 255;

export class NoteTracker {
  constructor() {
    this.handle = engineObject(this, 'tracker_create', 'tracker_destroy');
  }

  setSettings(settings) {
    wasm().tracker_set_settings(
      this.handle,
      settings.noiseGate,
      settings.minConfidence,
      settings.pitchToleranceCents,
      settings.attackHops,
      settings.releaseHops,
      settings.transposeSemitones,
      settings.midiChannel,
      settings.fixedVelocity ? 1 : 0,
      settings.fixedVelocityValue,
    );
  }

  processHop(hop, onNoteOn, onNoteOff) {
    const decision = wasm().tracker_process_hop(
      this.handle,
      hop.hasPitch ? 1 : 0,
      hop.frequencyHz,
      hop.confidence,
      hop.rms,
    );
    const noteOff = decision & 0xff;
    const noteOn = (decision >>> 8) & 0xff;
    if (noteOff !== NONE) onNoteOff(noteOff);
    if (noteOn !== NONE) onNoteOn(noteOn, (decision >>> 16) & 0xff);
  }

  allNotesOff(onNoteOff) {
    const sounding = wasm().tracker_end_all(this.handle);
    if (sounding >= 0 && onNoteOff) onNoteOff(sounding);
  }

  reset(onNoteOff) {
    this.allNotesOff(onNoteOff);
  }
}

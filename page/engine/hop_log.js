// The hops that a tracker was given, kept in the engine for "Clean Up Notes"
// (engine/hop_log.h): a few bytes a hop, each judged with the settings in force at it.
import { settingsArguments } from './note_tracker.js';
import { engineObject, releaseEngineObject, wasm } from './wasm.js';

export class HopLog {
  constructor() {
    this.handle = engineObject(this, 'hop_log_create', 'hop_log_destroy');
  }

  // The settings that the hops added from now on are judged with: those the tracker was given.
  setSettings(settings) {
    wasm().hop_log_set_settings(this.handle, ...settingsArguments(settings));
  }

  // position: the hop's place on the stream's clock, unrounded (the tracker's messages for it go
  // where it rounds to, an exact half upward as Math.round takes it); hopSize and windowSize: those
  // of the detector that found it, on the same clock.
  add(hop, position, hopSize, windowSize) {
    wasm().hop_log_add(this.handle, hop.hasPitch ? 1 : 0, hop.frequencyHz, hop.confidence, hop.rms, position, hopSize, windowSize);
  }

  // Gives the log's memory back to the engine now, rather than whenever this object is collected.
  release() {
    releaseEngineObject(this);
  }
}

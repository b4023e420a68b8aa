// The note tracker: debounced note-on and note-off through callbacks, the note-off first; with
// pitch bend on, the bend range and the bends too, each message in the order a port gets them.
import { kindName } from './message_kind.js';
import { engineObject, i32, wasm } from './wasm.js';

// A detection settings record as the engine's exports take it, field by field.
export function settingsArguments(settings) {
  return [
    settings.noiseGate,
    settings.minConfidence,
    settings.pitchToleranceCents,
    settings.attackHops,
    settings.releaseHops,
    settings.transposeSemitones,
    settings.midiChannel,
    settings.fixedVelocity ? 1 : 0,
    settings.fixedVelocityValue,
    settings.scaleKey,
    settings.scaleType,
    settings.pitchBendRange,
  ];
}

export class NoteTracker {
  constructor() {
    this.handle = engineObject(this, 'tracker_create', 'tracker_destroy');
  }

  setSettings(settings) {
    wasm().tracker_set_settings(this.handle, ...settingsArguments(settings));
  }

  // onBend(value) takes a 14-bit bend, onControl(controller, value) a controller of the bend range;
  // neither is called while pitch bend is off.
  processHop(hop, onNoteOn, onNoteOff, onBend, onControl) {
    emitMessages(this.processHopMessages(hop), { onNoteOn, onNoteOff, onBend, onControl });
  }

  // The same, with the messages as the engine writes them: [kind, number, value] triples, the kinds
  // numbered as the engine numbers them, for a thread that hands them on whole.
  processHopMessages(hop) {
    return messages(wasm().tracker_process_hop(this.handle, hop.hasPitch ? 1 : 0, hop.frequencyHz, hop.confidence, hop.rms));
  }

  // The note-off of a sounding note, then its bend centred.
  allNotesOff(onNoteOff, onBend) {
    emitMessages(messages(wasm().tracker_finish(this.handle)), { onNoteOff, onBend });
  }

  // The start of a stream (a file, a recording, a newly chosen port): the bend range, when on.
  restartBendStream(onControl) {
    emitMessages(messages(wasm().tracker_restart_bend_stream(this.handle)), { onControl });
  }

  // The bend range after its control changed: announced, or a standing bend centred when turned off.
  followBendRange(onControl, onBend) {
    emitMessages(messages(wasm().tracker_follow_bend_range(this.handle)), { onControl, onBend });
  }
}

// A copy of the `count` messages the engine wrote: a callback may call the engine, whose memory
// can grow under a view.
const messages = (count) => i32(wasm().tracker_messages(), count * 3).slice();

const CALL = {
  on: ({ onNoteOn }, number, value) => onNoteOn?.(number, value),
  off: ({ onNoteOff }, number) => onNoteOff?.(number),
  control: ({ onControl }, number, value) => onControl?.(number, value),
  bend: ({ onBend }, _, value) => onBend?.(value),
};

// Hands messages as the engine writes them to their callbacks, in order; an absent callback drops
// its kind.
export function emitMessages(records, callbacks) {
  for (let r = 0; r < records.length; r += 3) CALL[kindName(records[r])](callbacks, records[r + 1], records[r + 2]);
}

// The callbacks that add what a tracker sends at sampleIndex to a list of note events.
export function eventsAt(events, sampleIndex) {
  return {
    onNoteOn: (note, velocity) => events.push({ type: 'on', note, velocity, sampleIndex }),
    onNoteOff: (note) => events.push({ type: 'off', note, sampleIndex }),
    onBend: (value) => events.push({ type: 'bend', value, sampleIndex }),
    onControl: (controller, value) => events.push({ type: 'control', controller, value, sampleIndex }),
  };
}

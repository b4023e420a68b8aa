// MIDI output: the access request at start-up, the list of output ports, the chosen port, and the
// messages: a note-on goes to the chosen port on the channel read at the moment of sending, and
// its note-off follows it there; so do pitch bends and the bend range's controllers.
import { byId } from '../page/dom.js';
import { wasm } from '../page/engine/wasm.js';
import { readSettings } from '../page/settings.js';

const NO_OUTPUT = 'No MIDI output selected';
const BANNER = {
  unsupported:
    "This browser does not support Web MIDI (Chrome and Edge do). You can still see live note detection above, but MIDI won't be sent anywhere.",
  denied: "Web MIDI access was denied. You can still see live note detection above, but MIDI won't be sent anywhere.",
  outputs: 'MIDI outputs detected — pick one above to send live notes to your DAW or synth.',
  noOutputs:
    'No MIDI outputs found. On Windows, install a virtual MIDI port (e.g. loopMIDI) and route it into your DAW to use Mivo as an audio-to-MIDI controller.',
};

let midiAccess = null;
let midiOutput = null;

// Where each sounding note went, by note number: its note-off must reach the same port on the same
// channel even after the output or the channel control has changed, or a synth holds the note
// forever. A port that has gone takes its notes with it.
const soundingNotes = new Map();

// The port and channel where a bend stands off the centre, if any: they are centred before bends
// go elsewhere, or a synth left there plays its next notes out of tune.
let bentAt = null;
// The engine's: the value its bend stream centres with.
const bendCentre = () => wasm().bend_centre();

const outputChosenListeners = [];

// listener() runs whenever another output (or none) becomes the chosen one.
export function onOutputChosen(listener) {
  outputChosenListeners.push(listener);
}

// The platform lists only the ports that are still there.
function forgetNotesOfGonePorts(outputs) {
  for (const [note, { port }] of soundingNotes) {
    if (!outputs.has(port.id)) soundingNotes.delete(note);
  }
  if (bentAt && !outputs.has(bentAt.port.id)) bentAt = null;
}

function chooseOutput(id) {
  const previous = midiOutput;
  midiOutput = (id && midiAccess?.outputs.get(id)) || null;
  if (midiOutput !== previous) for (const listener of outputChosenListeners) listener();
}

const currentChannel = () => (readSettings().midiChannel - 1) & 0x0f;

export function refreshMidiOutputs() {
  const list = byId('midiOutputSelect');
  const previous = list.value;
  list.replaceChildren(new Option(NO_OUTPUT, ''));
  if (midiAccess) {
    for (const port of midiAccess.outputs.values()) list.add(new Option(port.name, port.id));
    if ([...list.options].some((option) => option.value === previous)) list.value = previous;
    forgetNotesOfGonePorts(midiAccess.outputs);
  }
  chooseOutput(list.value);
}

export function sendNoteOn(note, velocity) {
  if (!midiOutput) return;
  const channel = currentChannel();
  midiOutput.send([0x90 | channel, note, velocity]);
  soundingNotes.set(note, { port: midiOutput, channel });
}

export function sendNoteOff(note) {
  const sounding = soundingNotes.get(note);
  if (!sounding) return;
  soundingNotes.delete(note);
  sounding.port.send([0x80 | sounding.channel, note, 0]);
}

// value: 0 to 16383, bendCentre() centred.
export function sendBend(value) {
  if (!midiOutput) return;
  const channel = currentChannel();
  if (bentAt && (bentAt.port !== midiOutput || bentAt.channel !== channel)) {
    bentAt.port.send([0xe0 | bentAt.channel, bendCentre() & 0x7f, bendCentre() >> 7]);
  }
  midiOutput.send([0xe0 | channel, value & 0x7f, value >> 7]);
  bentAt = value === bendCentre() ? null : { port: midiOutput, channel };
}

export function sendControl(controller, value) {
  if (!midiOutput) return;
  midiOutput.send([0xb0 | currentChannel(), controller, value]);
}

export function installOutputList() {
  const list = byId('midiOutputSelect');
  list.addEventListener('change', () => chooseOutput(list.value));
}

export function requestMidiAccess() {
  const banner = byId('midiBanner');
  if (!navigator.requestMIDIAccess) {
    banner.textContent = BANNER.unsupported;
    return;
  }
  navigator.requestMIDIAccess({ sysex: false }).then(
    (access) => {
      midiAccess = access;
      midiAccess.onstatechange = refreshMidiOutputs;
      refreshMidiOutputs();
      banner.textContent = midiAccess.outputs.size > 0 ? BANNER.outputs : BANNER.noOutputs;
    },
    () => {
      banner.textContent = BANNER.denied;
    },
  );
}

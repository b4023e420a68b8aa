// MIDI output: the access request at start-up, the list of output ports, the chosen port, and the
// note messages: a note-on goes to the chosen port on the channel read at the moment of sending,
// and its note-off follows it there.
import { byId } from '../page/dom.js';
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

// The platform lists only the ports that are still there.
function forgetNotesOfGonePorts(outputs) {
  for (const [note, { port }] of soundingNotes) {
    if (!outputs.has(port.id)) soundingNotes.delete(note);
  }
}

function chooseOutput(id) {
  midiOutput = (id && midiAccess?.outputs.get(id)) || null;
}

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
  const channel = (readSettings().midiChannel - 1) & 0x0f;
  midiOutput.send([0x90 | channel, note, velocity]);
  soundingNotes.set(note, { port: midiOutput, channel });
}

export function sendNoteOff(note) {
  const sounding = soundingNotes.get(note);
  if (!sounding) return;
  soundingNotes.delete(note);
  sounding.port.send([0x80 | sounding.channel, note, 0]);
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

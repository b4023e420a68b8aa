// Live listening: the microphone's samples in the blocks that the capture delivers (the track's
// own frames where the page can read them, else one hop each through the audio worklet, else 2048
// through the script-processing node), each hop to the live tracker (MIDI out), the readout and
// meter, and then to whoever follows the blocks. The worklet's blocks carry their position in the
// stream, so a skip of the browser's capture shows as a warning (the other paths' blocks are
// counted); the page itself loses no sample between the capture and the detector.
import { byId, oneDecimal, restyleButton } from '../page/dom.js';
import { midiNoteFromFrequency, noteNameFromMidiNote } from '../page/engine/note_math.js';
import { NoteTracker } from '../page/engine/note_tracker.js';
import { PitchDetector } from '../page/engine/pitch_detector.js';
import { readLowestNote, readSettings } from '../page/settings.js';
import { connectCapture, loadCaptureWorklet } from './capture.js';
import { onOutputChosen, sendBend, sendControl, sendNoteOff, sendNoteOn } from './midi_output.js';
import { installStartStopButton } from './start_stop_button.js';
import { connectTrackCapture, trackCaptureRate } from './track_capture.js';

const IDLE_LINE = 'Listening for a single note or voice line...';
const SILENT_HOP = { hasPitch: false, frequencyHz: 0, confidence: 0, rms: 0 };

let audioCtx = null;
let micStream = null;
let sourceNode = null;
let capture = null; // { disconnect, setBlockLength } of the capture that delivers the blocks
let nextPosition = null; // where the next block should start in the stream
let pitchDetector = null;
let noteTracker = null;
let smoothedRms = 0;
let shownHop = SILENT_HOP; // the hop whose note the readout shows once its block is through

// Followers of the live blocks (a recording, for one) get, for every delivered block: its settings
// record (`onBlockSettings`), each hop after the live tracker and the readout have had it, with its
// index within the block (`onHop`), and the block's length (`onBlockEnd`); `onDetectorRestart`
// when the live detector is prepared anew while listening; and `onStop` when listening stops,
// before anything is torn down. A follower may leave from within `onStop`.
const followers = new Set();

export function followLiveBlocks(follower) {
  followers.add(follower);
}

export function unfollowLiveBlocks(follower) {
  followers.delete(follower);
}

export function createListeningState() {
  pitchDetector = new PitchDetector();
  noteTracker = new NoteTracker();
}

// The live tracker keeps the port's bend range: a newly chosen port gets it, and so does the
// chosen port when the range is changed, listening or not.
export function installBendRangeFollowing() {
  onOutputChosen(() => {
    noteTracker.setSettings(readSettings());
    noteTracker.restartBendStream(sendControl);
  });
  byId('pitchBendRange').addEventListener('change', () => {
    noteTracker.setSettings(readSettings());
    noteTracker.followBendRange(sendControl, sendBend);
  });
}

// The live context while listening runs or is starting; the converter decodes with it.
export function liveAudioContext() {
  return audioCtx;
}

// The rate of the samples that the live detector gets: the capture's own where the track's frames
// are read, which need not be the context's.
export function liveSampleRate() {
  return capture ? pitchDetector.sampleRate : audioCtx?.sampleRate;
}

// A text is written only when it changes: a write of the same text still makes the browser lay the
// page out again.
function showText(element, text) {
  if (element.textContent !== text) element.textContent = text;
}

// Takes a hop into the readout: the meter smooths at every hop, and the readout shows the block's
// last hop once the block is through (showReadout). A block's hops are done in one task, so the
// page could never show the earlier ones; writing each of them cost the page thread time.
export function updateReadout(hop) {
  shownHop = hop;
  smoothedRms = 0.7 * smoothedRms + 0.3 * hop.rms;
}

function showReadout() {
  const note = byId('noteReadout');
  const sub = byId('noteSub');
  if (shownHop.hasPitch) {
    const exact = midiNoteFromFrequency(shownHop.frequencyHz);
    const nearest = Math.round(exact);
    const cents = Math.round((exact - nearest) * 100) + 0; // + 0 turns a minus zero into zero
    showText(note, noteNameFromMidiNote(nearest));
    note.classList.remove('silent');
    showText(sub, `${oneDecimal(shownHop.frequencyHz)} Hz  (${cents >= 0 ? '+' : ''}${cents}c)`);
  } else {
    showText(note, '--');
    note.classList.add('silent');
    showText(sub, IDLE_LINE);
  }
  byId('levelMeter').style.width = `${Math.min(100, Math.max(0, smoothedRms * 400))}%`;
}

// Runs once per delivered block, whatever its length: the settings are read once for the block (a
// control's change takes effect at the next one), and the followers count in these blocks.
function onBlock(block, reportedPosition) {
  const position = reportedPosition ?? nextPosition ?? 0;
  if (nextPosition !== null && position !== nextPosition) {
    console.warn(`Live capture skipped from sample ${nextPosition} to ${position}`);
  }
  nextPosition = position + block.length;
  const settings = readSettings();
  noteTracker.setSettings(settings);
  for (const follower of followers) follower.onBlockSettings(settings);
  pitchDetector.pushSamples(block, (hop, index) => {
    noteTracker.processHop(hop, sendNoteOn, sendNoteOff, sendBend, sendControl);
    updateReadout(hop);
    for (const follower of followers) follower.onHop(hop, index);
  });
  showReadout();
  for (const follower of followers) follower.onBlockEnd(block.length);
}

export async function startMic() {
  const Context = window.AudioContext ?? window.webkitAudioContext;
  const context = new Context();
  audioCtx = context;
  // The worklet's module loads while the microphone is asked for; the load never fails.
  const workletLoad = loadCaptureWorklet(context);
  let stream;
  try {
    stream = await navigator.mediaDevices.getUserMedia({
      audio: { echoCancellation: false, noiseSuppression: false, autoGainControl: false, channelCount: 1 },
    });
  } catch (error) {
    releaseFailedStart(context);
    throw error;
  }
  const worklet = await workletLoad;
  if (audioCtx !== context) {
    // A stop ran while the microphone or the worklet was being waited for: this start is void.
    stream.getTracks().forEach((track) => track.stop());
    releaseFailedStart(context);
    throw new Error('Listening was stopped before the microphone was granted');
  }
  micStream = stream;
  noteTracker.setSettings(readSettings());
  connectLiveCapture(context, stream, worklet);
  byId('statusDot').classList.add('live');
  restyleButton(byId('toggleMicBtn'), 'btn-primary', 'btn-danger', 'Stop Listening');
}

// Reads the track's frames where it can; where it cannot, or once they fail, listens through the
// worklet or the script-processing node, with a warning. The detector is prepared at the rate of
// what it will get, and the first status line names that rate.
function connectLiveCapture(context, stream, worklet) {
  nextPosition = null;
  const trackRate = trackCaptureRate(stream);
  if (trackRate) {
    try {
      pitchDetector.prepare(trackRate, readLowestNote());
      const own = {
        disconnect: connectTrackCapture(stream, trackRate, onBlock, (error) => {
          if (capture !== own) return;
          console.warn(`The microphone's frames could not be read; listening through ${nodeKind(worklet)}`, error);
          endSoundingNotes();
          capture.disconnect();
          connectCaptureNode(context, stream, worklet);
        }),
        setBlockLength: () => {},
      };
      capture = own;
      showListeningRate();
      return;
    } catch (error) {
      console.warn(`The microphone's frames cannot be read here; listening through ${nodeKind(worklet)}`, error);
    }
  }
  connectCaptureNode(context, stream, worklet);
}

const nodeKind = (worklet) => (worklet ? 'the audio worklet' : 'a script-processing node');

function connectCaptureNode(context, stream, worklet) {
  nextPosition = null;
  pitchDetector.prepare(context.sampleRate, readLowestNote());
  sourceNode = context.createMediaStreamSource(stream);
  capture = connectCapture(context, sourceNode, { worklet, blockLength: pitchDetector.hopSize }, onBlock);
  showListeningRate();
}

function showListeningRate() {
  byId('statusText').textContent = `Listening at ${pitchDetector.sampleRate} Hz`;
}

// A sounding note ends before the detector starts afresh: the live one on the port, and the
// followers' (a recording's) at their own position.
function endSoundingNotes() {
  noteTracker.allNotesOff(sendNoteOff, sendBend);
  for (const follower of followers) follower.onDetectorRestart();
}

// A new lowest note takes effect at once while listening: the detector is prepared anew for it at
// the same rate, and the capture's blocks follow its hop.
function changeLowestNote() {
  if (!capture) return;
  endSoundingNotes();
  pitchDetector.prepare(pitchDetector.sampleRate, readLowestNote());
  capture.setBlockLength(pitchDetector.hopSize);
}

// A failed start closes the context it made, unless a stop has already closed it (and perhaps a
// newer start owns the page by now).
function releaseFailedStart(context) {
  if (audioCtx !== context) return;
  audioCtx = null;
  context.close();
}

export function stopMic() {
  for (const follower of followers) follower.onStop();
  noteTracker.allNotesOff(sendNoteOff, sendBend);
  if (capture) {
    capture.disconnect();
    capture = null;
  }
  if (sourceNode) {
    sourceNode.disconnect();
    sourceNode = null;
  }
  if (micStream) {
    micStream.getTracks().forEach((track) => track.stop());
    micStream = null;
  }
  if (audioCtx) {
    audioCtx.close();
    audioCtx = null;
  }
  byId('statusDot').classList.remove('live');
  byId('statusText').textContent = 'Microphone not started';
  updateReadout(SILENT_HOP);
  showReadout();
  restyleButton(byId('toggleMicBtn'), 'btn-danger', 'btn-primary', 'Start Listening');
}

export function installListenButton() {
  byId('lowestNote').addEventListener('change', changeLowestNote);
  installStartStopButton('toggleMicBtn', 'statusText', {
    isRunning: () => audioCtx !== null,
    stop: stopMic,
    start: startMic,
  });
}

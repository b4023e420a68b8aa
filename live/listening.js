// Live listening: the microphone's samples reach the detector's worker (the track's own frames
// where the page can read them, else one hop each through the audio worklet, else 2048 through the
// script-processing node), which runs the detector and the live tracker; the page thread sends
// the tracker's MIDI messages, paints the readout and meter, and hands every block's hops to
// whoever follows the blocks; the worker posts only the blocks that the page has a use for. A loss
// in the stream, which the worker measures, is shown on the status line; a failure of the worker
// stops listening with its message.
import { closeLiveAudioContext, liveAudioContext, openLiveAudioContext } from '../page/audio_context.js';
import { byId, oneDecimal, restyleButton } from '../page/dom.js';
import { NoteTracker, emitMessages } from '../page/engine/note_tracker.js';
import { PitchDetector } from '../page/engine/pitch_detector.js';
import { readLowestNote, readSettings } from '../page/settings.js';
import { connectCapture, loadCaptureWorklet } from './capture.js';
import { startDetectorThread } from './detector_thread.js';
import { centreStandingBend, endSoundingNotes, onOutputChosen, sendBend, sendControl, sendNoteOff, sendNoteOn } from './midi_output.js';
import { SILENT_HOP, readoutOf } from './readout.js';
import { installStartStopButton } from './start_stop_button.js';
import { QUEUED_FRAMES, trackCaptureRate, trackFrames } from './track_capture.js';

// Where the tracker's messages go, by kind.
const SEND = { onNoteOn: sendNoteOn, onNoteOff: sendNoteOff, onControl: sendControl, onBend: sendBend };

let micStream = null;
let sourceNode = null;
let micWorklet = false; // whether the context runs the capture's worklet
let capture = null; // { disconnect, setBlockLength } of the capture that delivers the blocks
let detectorThread = null; // the worker that detects and tracks
let sampleRate = 0; // of the samples that the worker gets
let lostSeconds = 0;
// Bumped whenever the page ends the sounding notes itself: the worker's results for blocks it
// handled before it learned of that carry the older number, and their messages are not sent.
let generation = 0;
// The page's own detector only sizes the worklet's blocks, one hop each; the page's tracker only
// announces the bend range to a port, which depends on the settings alone.
let hopSizing = null;
let bendRangeTracker = null;
let shown = readoutOf(SILENT_HOP, 0); // what the readout and meter show

// Followers of the live blocks (a recording, for one) get `onBlock(block)` for every block from
// the moment the worker learns that they follow, in order: { at, length, sampleRate,
// timelineRate, hopSize, windowSize, records, generation } (see detector_worker.js; records are the
// block's hop records, page/engine/hop_record.js), and `onStop` when listening stops, before
// anything is torn down. A follower may leave from within `onStop`.
const followers = new Set();
// Each stretch of time in which something follows the blocks has its number, which the worker
// stamps on the blocks that it posts for it: blocks still on their way when one stretch ends and
// the next begins (a recording stopped and another started in the same task) reach no follower.
let followRun = 0;

export function followLiveBlocks(follower) {
  if (followers.size === 0) followRun++;
  followers.add(follower);
  tellFollowing();
}

export function unfollowLiveBlocks(follower) {
  followers.delete(follower);
  tellFollowing();
}

// The blocks that the worker posted before it learned of a follower are not all there: a follower
// gets only those posted once it knew, so the first block it gets begins an unbroken run.
function tellFollowing() {
  detectorThread?.postMessage({ type: 'follow', run: followers.size > 0 ? followRun : null });
}

export function createListeningState() {
  hopSizing = new PitchDetector();
  bendRangeTracker = new NoteTracker();
}

// A port gets the bend range the moment it is chosen, and the chosen port when the range is
// changed, listening or not; a standing bend is centred when the range is turned off.
export function installBendRangeFollowing() {
  onOutputChosen(() => {
    const settings = readSettings();
    bendRangeTracker.setSettings(settings);
    bendRangeTracker.restartBendStream(sendControl);
    // The worker's tracker then sends its next bend whatever it is.
    detectorThread?.postMessage({ type: 'restartBendStream', settings });
  });
  byId('pitchBendRange').addEventListener('change', () => {
    const settings = readSettings();
    bendRangeTracker.setSettings(settings);
    bendRangeTracker.followBendRange(sendControl);
    // Turned off while a bent note sounds: its bend is centred at once. The worker's tracker,
    // told of the range, sends no more bends.
    if (settings.pitchBendRange === 0) centreStandingBend();
    detectorThread?.postMessage({ type: 'followBendRange', settings });
  });
}

// A moved detection control counts from the worker's next block on.
function followControls() {
  const post = () => detectorThread?.postMessage({ type: 'settings', settings: readSettings() });
  document.addEventListener('input', post);
  document.addEventListener('change', post);
}

// Whether listening runs or is starting: the live context is there meanwhile.
export { liveAudioContext };

// A text is written only when it changes: a write of the same text still makes the browser lay the
// page out again.
function showText(element, text) {
  if (element.textContent !== text) element.textContent = text;
}

// A readout (readout.js) as the worker sent it: the last hop heard and the level smoothed over the
// hops.
function showReadout(readout) {
  shown = readout;
  const note = byId('noteReadout');
  showText(note, readout.note);
  note.classList.toggle('silent', readout.silent);
  showText(byId('noteSub'), readout.sub);
  // The fill is scaled, not resized, so a change lays nothing out.
  const scale = `scaleX(${readout.level})`;
  const meter = byId('levelMeter');
  if (meter.style.transform !== scale) meter.style.transform = scale;
}

function onBlock(block) {
  const { messages } = block;
  if (block.generation === generation) emitMessages(messages, SEND);
  if (block.readout) showReadout(block.readout);
  if (block.followed === followRun) for (const follower of followers) follower.onBlock(block);
}

const fromWorker = {
  block: onBlock,
  lost({ samples, sampleRate: rate }) {
    lostSeconds += samples / rate;
    console.warn(`The live capture lost ${samples} samples of audio at ${rate} Hz`);
    showListeningStatus();
  },
  captureFailed({ message }) {
    console.warn(`The microphone's frames could not be read; listening through ${nodeKind(micWorklet)}`, message);
    endNotes();
    connectCaptureNode(liveAudioContext(), micStream, micWorklet);
  },
  failed({ message }) {
    failListening(new Error(message));
  },
};

// Listening stops, as a failed capture would stop it, with the failure on the first status line.
function failListening(error) {
  console.error('Listening failed', error);
  stopMic();
  byId('statusText').textContent = `Listening stopped: ${error.message}`;
}

export async function startMic() {
  const context = openLiveAudioContext();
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
  if (liveAudioContext() !== context) {
    // A stop ran while the microphone or the worklet was being waited for: this start is void.
    stream.getTracks().forEach((track) => track.stop());
    releaseFailedStart(context);
    throw new Error('Listening was stopped before the microphone was granted');
  }
  micStream = stream;
  micWorklet = worklet;
  lostSeconds = 0;
  sampleRate = 0;
  detectorThread = startDetectorThread(readSettings(), (data) => fromWorker[data.type](data), failListening);
  tellFollowing();
  connectLiveCapture(context, stream, worklet);
  byId('statusDot').classList.add('live');
  restyleButton(byId('toggleMicBtn'), 'btn-primary', 'btn-danger', 'Stop Listening');
}

// The worker takes its blocks from `source` from now on, at `rate`.
function captureFrom(source, rate, transfer = []) {
  sampleRate = rate;
  detectorThread.postMessage({ type: 'capture', ...source, sampleRate: rate, lowestHz: readLowestNote(), generation }, transfer);
  showListeningStatus();
}

// Reads the track's frames where it can; where it cannot, or once they fail, listens through the
// worklet or the script-processing node, with a warning. The first status line names the rate of
// what the detector gets.
function connectLiveCapture(context, stream, worklet) {
  const trackRate = trackCaptureRate(stream);
  if (trackRate) {
    try {
      const readable = trackFrames(stream);
      capture = { disconnect: () => {}, setBlockLength: () => {} };
      captureFrom({ kind: 'track', readable, placing: { queuedFrames: QUEUED_FRAMES } }, trackRate, [readable]);
      return;
    } catch (error) {
      console.warn(`The microphone's frames cannot be read here; listening through ${nodeKind(worklet)}`, error);
    }
  }
  connectCaptureNode(context, stream, worklet);
}

const nodeKind = (worklet) => (worklet ? 'the audio worklet' : 'a script-processing node');

function connectCaptureNode(context, stream, worklet) {
  capture?.disconnect();
  hopSizing.prepare(context.sampleRate, readLowestNote());
  sourceNode = context.createMediaStreamSource(stream);
  if (worklet) {
    const channel = new MessageChannel();
    capture = connectCapture(context, sourceNode, { worklet, blockLength: hopSizing.hopSize, port: channel.port1 });
    // The context's time and the page's clock read together, so that the worker can tell when a
    // block was captured from its position, however late the busy page hands it on.
    const contextClock = { seconds: context.currentTime, epochMs: performance.timeOrigin + performance.now() };
    captureFrom({ kind: 'port', port: channel.port2, placing: { positioned: true }, contextClock }, context.sampleRate, [channel.port2]);
  } else {
    capture = connectCapture(context, sourceNode, { worklet }, (samples) =>
      detectorThread.postMessage({ type: 'block', samples }),
    );
    captureFrom({ kind: 'page', placing: {} }, context.sampleRate);
  }
}

function showListeningStatus() {
  const lost = lostSeconds > 0 ? `. ${oneDecimal(lostSeconds)} s of audio was lost while the page was busy.` : '';
  byId('statusText').textContent = `Listening at ${sampleRate} Hz${lost}`;
}

// A sounding note ends on the port before the detector starts afresh; the worker's results for
// blocks before it learns of this send nothing more.
function endNotes() {
  endSoundingNotes();
  generation++;
}

// A new lowest note, or "Clean Up Notes" turned on or off, takes effect at once while listening:
// the sounding note ends, the detection starts afresh at the same rate (with the live rules of the
// clean-up or without), and the capture's blocks follow its hop.
function restartDetection() {
  if (!detectorThread || !sampleRate) return;
  endNotes();
  const { cleanNotes } = readSettings();
  detectorThread.postMessage({ type: 'restart', lowestHz: readLowestNote(), generation, cleanNotes });
  hopSizing.prepare(sampleRate, readLowestNote());
  capture.setBlockLength(hopSizing.hopSize);
}

// A failed start closes the context it made, unless a stop has already closed it (and perhaps a
// newer start owns the page by now).
function releaseFailedStart(context) {
  if (liveAudioContext() === context) closeLiveAudioContext();
}

export function stopMic() {
  for (const follower of followers) follower.onStop();
  endNotes();
  if (detectorThread) {
    detectorThread.terminate();
    detectorThread = null;
  }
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
  closeLiveAudioContext();
  byId('statusDot').classList.remove('live');
  byId('statusText').textContent = 'Microphone not started';
  // The meter falls from what it shows as it would at a silent hop.
  showReadout(readoutOf(SILENT_HOP, 0.7 * shown.rms));
  restyleButton(byId('toggleMicBtn'), 'btn-danger', 'btn-primary', 'Start Listening');
}

export function installListenButton() {
  byId('lowestNote').addEventListener('change', restartDetection);
  byId('cleanNotes').addEventListener('change', restartDetection);
  followControls();
  installStartStopButton('toggleMicBtn', 'statusText', {
    isRunning: () => liveAudioContext() !== null,
    stop: stopMic,
    start: startMic,
  });
}

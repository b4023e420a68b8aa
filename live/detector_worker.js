// The live detector's own thread. It starts an engine instance from the page's compiled module,
// takes the microphone's blocks from whichever capture the page connected (the track's frames
// through their transferred stream, the worklet's blocks on a port of their own, or the blocks
// that the script-processing node hands the page), and runs the detector and the live tracker on
// them; with "Clean Up Notes" on, the clean-up's live rules hear them instead, with a detector of
// their own that they read several times a hop, and the readout names the note the port sounds.
// Nothing here waits for the page: a busy page only delays the results, which queue up for
// it. Each message costs the page thread its handling, so a block is posted only when the page has
// a use for it: it carries the tracker's MIDI messages, or a readout that changed and is due, or
// someone on the page follows the blocks (a recording runs its own tracker on their hop records).
// A block posted carries its place on the listening's timeline, whether or not the ones before it
// were posted, and the hop and window of the detector that found its hops. The timeline counts in
// samples at the rate of the first capture; a loss in the stream or a fall-back to another capture
// moves it on by the time that passed, so the later blocks stay where they were played.
import { startEngine } from '../page/engine/wasm.js';
import { HOP_FIELDS, hopFromRecord } from '../page/engine/hop_record.js';
import { LiveCleanTracker } from '../page/engine/live_clean_tracker.js';
import { NoteTracker } from '../page/engine/note_tracker.js';
import { PitchDetector } from '../page/engine/pitch_detector.js';
import { LossWatch } from './loss_watch.js';
import { SILENT_HOP, looksTheSame, readoutOf } from './readout.js';
import { readTrackFrames } from './track_frames.js';

let detector = null;
let tracker = null;
// The live rules of "Clean Up Notes", which hear the blocks in the detector's and the tracker's
// place while `cleaning`; both are kept in step with the settings and the bends, so that the page
// can switch between them with a restart.
let cleanTracker = null;
let cleaning = false;
let sampleRate = 0; // of the samples that the current capture delivers
let stopCapture = () => {};
let loss = null;
let timelineRate = 0;
let timeline = 0; // where the next block starts on the timeline
let endedAt = null; // the clock (ms) that the last capture was heard until, for the time a fall-back lost
// Where the worklet's capture puts its positions on this thread's clock: the context's time and the
// page's clock (ms since the epoch) read together as it connected; null for a capture without.
let contextClock = null;
let generation = 0; // of the tracker's state, which the page bumps when it ends the notes itself
let smoothedRms = 0;
let failed = false;
let followRun = null; // the number of the page's stretch of following every block, if it does
let lastHop = SILENT_HOP;
// The readout last sent, and when. Each new readout costs the page a paint, and blocks come every
// 10 to 46 ms: a changed readout is sent at most every PAINT_MS, and at once with a block that
// sends MIDI, so that what the page shows agrees with the port.
const PAINT_MS = 100;
let shown = null;
let shownAt = -Infinity;

function fail(error) {
  if (failed) return;
  failed = true;
  stopCapture();
  self.postMessage({ type: 'failed', message: error?.message ?? String(error) });
}

// position: the block's first sample in the capture's stream, where the capture says it (the
// worklet); null where the blocks are counted.
function onBlock(samples, position) {
  if (failed) return;
  try {
    const lostSamples = loss.take(samples.length, position);
    if (endedAt !== null) {
      // The capture before this one was heard until endedAt; what it would have delivered since
      // then, before this block's first sample, is time that passed unheard.
      const gapMs = capturedAt(samples.length, position) - endedAt;
      timeline += Math.max(0, Math.round((gapMs / 1000) * timelineRate));
      endedAt = null;
    }
    if (lostSamples > 0) {
      timeline += (lostSamples * timelineRate) / sampleRate;
      self.postMessage({ type: 'lost', samples: lostSamples, sampleRate });
    }
    const { records, messages } = cleaning ? cleanTracker.push(samples) : detectAndTrack(samples);
    for (let r = 0; r < records.length; r += HOP_FIELDS) {
      lastHop = hopFromRecord(records, r);
      smoothedRms = 0.7 * smoothedRms + 0.3 * lastHop.rms;
    }
    const at = timeline;
    timeline += (samples.length * timelineRate) / sampleRate;
    // A block that sends MIDI always brings its readout.
    const readout = dueReadout(messages.length > 0);
    if (readout === null && followRun === null) return;
    const block = {
      type: 'block',
      generation,
      at,
      length: samples.length,
      sampleRate,
      timelineRate,
      hopSize: hearing().hopSize,
      windowSize: hearing().windowSize,
      records,
      messages,
      readout,
      followed: followRun,
    };
    self.postMessage(block, [records.buffer]);
  } catch (error) {
    fail(error);
  }
}

// When a block's first sample was captured, on this thread's clock. The worklet's position says
// it by the context's clock, which a busy page does not hold up; the blocks that are counted say
// it only by their arrival, less their length.
function capturedAt(length, position) {
  if (position !== null && contextClock !== null) {
    return contextClock.epochMs - performance.timeOrigin + (position / sampleRate - contextClock.seconds) * 1000;
  }
  return performance.now() - (length / sampleRate) * 1000;
}

function detectAndTrack(samples) {
  const records = detector.pushForRecords(samples);
  const messages = [];
  for (let r = 0; r < records.length; r += HOP_FIELDS) {
    messages.push(...tracker.processHopMessages(hopFromRecord(records, r)));
  }
  return { records, messages };
}

// What the readout names: the last hop heard, or with the live rules the note the port sounds,
// at the pitch last read of it.
function heard() {
  if (!cleaning) return lastHop;
  const frequencyHz = cleanTracker.soundingHz();
  return frequencyHz > 0 ? { hasPitch: true, frequencyHz } : SILENT_HOP;
}

// The readout, when the page should show it now (else null).
function dueReadout(sendsMidi) {
  const now = performance.now();
  if (!sendsMidi && now - shownAt < PAINT_MS) return null;
  const readout = readoutOf(heard(), smoothedRms);
  if (!sendsMidi && shown !== null && looksTheSame(readout, shown)) return null;
  shown = readout;
  shownAt = now;
  return readout;
}

const connect = {
  // The track's frames, read here from the stream that the page transferred.
  track: ({ readable }) =>
    readTrackFrames(readable, sampleRate, (samples) => onBlock(samples, null), (error) => {
      endedAt = loss.heardUntil();
      self.postMessage({ type: 'captureFailed', message: error?.message ?? String(error) });
    }),
  // The worklet's blocks, with their positions; each buffer goes back to the audio thread.
  port: ({ port }) => {
    port.onmessage = ({ data }) => {
      onBlock(data.samples, data.position);
      port.postMessage(data.samples, [data.samples.buffer]);
    };
    return () => {
      port.onmessage = null;
      port.close();
    };
  },
  // The script-processing node's blocks, which come in messages of the page.
  page: () => {
    connect.pageBlock = (samples) => onBlock(samples, null);
    return () => {
      connect.pageBlock = null;
    };
  },
  pageBlock: null,
};

// The detector, or the live rules with their own, whichever hears the blocks.
const hearing = () => (cleaning ? cleanTracker : detector);

// What hears the blocks starts afresh; the live rules forget a sounding note silently, as the
// tracker does.
function prepare(lowestHz) {
  hearing().prepare(sampleRate, lowestHz);
}

const handlers = {
  start({ module, settings }) {
    startEngine(module);
    detector = new PitchDetector();
    tracker = new NoteTracker();
    cleanTracker = new LiveCleanTracker();
    handlers.settings({ settings });
    // The page gave the port its bend range when the port was chosen.
    tracker.restartBendStream();
    cleanTracker.restartBendStream();
    cleaning = settings.cleanNotes;
  },
  // A capture to take the blocks from, in place of any before it: the detector is prepared at
  // its rate, and the tracker has ended its note (the page did so on the port meanwhile).
  capture(data) {
    stopCapture();
    if (sampleRate !== 0) tracker.allNotesOff();
    sampleRate = data.sampleRate;
    timelineRate ||= sampleRate;
    prepare(data.lowestHz);
    loss = new LossWatch(sampleRate, data.placing);
    contextClock = data.contextClock ?? null;
    generation = data.generation;
    stopCapture = connect[data.kind](data);
  },
  block({ samples }) {
    connect.pageBlock?.(samples);
  },
  // Whether the page hands every block to a follower, and in which of its stretches of following
  // (null: none); until it does, blocks it has no use for stay here.
  follow({ run }) {
    followRun = run;
  },
  settings({ settings }) {
    tracker.setSettings(settings);
    cleanTracker.setSettings(settings);
  },
  // The page ended the sounding note on the port itself: so does the tracker, silently. A new
  // lowest note, or the live rules turned on or off, starts the detection afresh.
  restart({ lowestHz, generation: next, cleanNotes }) {
    tracker.allNotesOff();
    generation = next;
    cleaning = cleanNotes;
    prepare(lowestHz);
  },
  // The bend range changed: the page announced it on the port; the tracker follows silently.
  followBendRange({ settings }) {
    handlers.settings({ settings });
    tracker.followBendRange();
    cleanTracker.followBendRange();
  },
  // Another port was chosen, and the page gave it the range: the tracker starts its bends afresh.
  restartBendStream({ settings }) {
    handlers.settings({ settings });
    tracker.restartBendStream();
    cleanTracker.restartBendStream();
  },
};

self.onmessage = ({ data }) => {
  try {
    handlers[data.type](data);
  } catch (error) {
    fail(error);
  }
};

// Live recording: a separate tracker fed the live hops while recording, its events stamped with
// their position in samples from the recording's start, and the file built when it ends. With
// "Clean Up Notes" the recording keeps its hops too, and the file has its notes cleaned up.
import { byId, countNotes, oneDecimal, restyleButton } from '../page/dom.js';
import { buildMidiFile } from '../page/engine/midi_file.js';
import { HopLog, cleanUpNotes } from '../page/engine/note_cleanup.js';
import { NoteTracker, eventsAt } from '../page/engine/note_tracker.js';
import { PitchDetector } from '../page/engine/pitch_detector.js';
import { readLowestNote, readSettings } from '../page/settings.js';
import { downloadMidi } from '../midi/download.js';
import { showNotePreview } from '../preview/note_preview.js';
import { followLiveBlocks, liveAudioContext, liveSampleRate, startMic, stopMic, unfollowLiveBlocks } from './listening.js';
import { installStartStopButton } from './start_stop_button.js';

let recording = false;
let micStartedByRecording = false;
let recordingNoteTracker = null;
let recordedEvents = [];
let recordedHops = null; // a HopLog with "Clean Up Notes", else null
let recordedSamplesSoFar = 0;
let recordingSampleRateAtStart = 0;
let lastRecordingMidiBytes = null;
let lastRecordingMidiFilename = '';

// Follows the live blocks while a recording runs. The recording counts in whole delivered blocks
// (the capture's frames, or one hop each through the audio worklet, or 2048 samples through the
// script-processing node), so its length is a whole number of them: a hop is stamped with the
// samples recorded before its block plus its index within the block.
const recorder = {
  onBlockSettings(settings) {
    // A recording begun while the microphone was still being granted learns the rate of its
    // samples with its first block: the capture's own rate may differ from the context's.
    if (recordedSamplesSoFar === 0) recordingSampleRateAtStart = liveSampleRate();
    recordingNoteTracker.setSettings(settings);
  },
  onHop(hop, index) {
    const to = eventsAt(recordedEvents, recordedSamplesSoFar + index);
    recordingNoteTracker.processHop(hop, to.onNoteOn, to.onNoteOff, to.onBend, to.onControl);
    recordedHops?.add(hop, recordedSamplesSoFar + index);
  },
  onBlockEnd(length) {
    recordedSamplesSoFar += length;
  },
  // The live detector starts afresh (a new lowest note): a sounding note ends here, and the
  // recording goes on counting every sample.
  onDetectorRestart() {
    const here = eventsAt(recordedEvents, recordedSamplesSoFar);
    recordingNoteTracker.allNotesOff(here.onNoteOff, here.onBend);
  },
  onStop: finalizeRecording,
};

// "mivo-recording-2026-03-14T09-26-53-589Z.mid": the end of the recording, in UTC.
export function recordingFilename(date) {
  return `mivo-recording-${date.toISOString().replace(/[:.]/g, '-')}.mid`;
}

export async function startRecording() {
  if (recording) return;
  if (!liveAudioContext()) {
    micStartedByRecording = true;
    await startMic();
  } else {
    micStartedByRecording = false;
  }
  recordingNoteTracker = new NoteTracker();
  recordingNoteTracker.setSettings(readSettings());
  recordedEvents = [];
  recordedHops = readSettings().cleanNotes ? new HopLog() : null;
  recordingNoteTracker.restartBendStream(eventsAt(recordedEvents, 0).onControl);
  recordedSamplesSoFar = 0;
  recordingSampleRateAtStart = liveSampleRate();
  lastRecordingMidiBytes = null;

  recording = true;
  followLiveBlocks(recorder);
  byId('recordDot').classList.add('recording');
  byId('recordStatusText').textContent = 'Recording...';
  byId('recordingActions').hidden = true;
  restyleButton(byId('toggleRecordBtn'), 'btn-ghost', 'btn-danger', 'Stop Recording');
}

function finalizeRecording() {
  if (!recording) return;
  recording = false;
  unfollowLiveBlocks(recorder);
  const end = eventsAt(recordedEvents, recordedSamplesSoFar);
  recordingNoteTracker.allNotesOff(end.onNoteOff, end.onBend);
  if (recordedHops) {
    const sizing = new PitchDetector();
    sizing.prepare(recordingSampleRateAtStart, readLowestNote());
    recordedEvents = cleanUpNotes(recordedEvents, recordedHops, sizing.windowSize, recordingSampleRateAtStart, readSettings());
    recordedHops = null;
  }
  const noteCount = recordedEvents.filter((event) => event.type === 'on').length;
  if (noteCount > 0) {
    lastRecordingMidiBytes = buildMidiFile(recordedEvents, recordingSampleRateAtStart, readSettings());
    lastRecordingMidiFilename = recordingFilename(new Date());
  } else {
    lastRecordingMidiBytes = null;
  }
  byId('recordDot').classList.remove('recording');
  byId('recordStatusText').textContent =
    noteCount === 0
      ? 'Recording stopped - no notes detected.'
      : `${countNotes(noteCount)} recorded (${oneDecimal(recordedSamplesSoFar / recordingSampleRateAtStart)}s).`;
  byId('recordingActions').hidden = noteCount === 0;
  const preview = { events: recordedEvents, sampleRate: recordingSampleRateAtStart, seconds: recordedSamplesSoFar / recordingSampleRateAtStart };
  showNotePreview(preview, byId('recordingActions'), byId('recordingActions'));
  restyleButton(byId('toggleRecordBtn'), 'btn-danger', 'btn-ghost', 'Start Recording');
}

export function installRecordButtons() {
  installStartStopButton('toggleRecordBtn', 'recordStatusText', {
    isRunning: () => recording,
    stop: () => {
      finalizeRecording();
      if (micStartedByRecording) stopMic();
    },
    start: startRecording,
  });
  byId('downloadRecordingBtn').addEventListener('click', () => {
    if (lastRecordingMidiBytes) downloadMidi(lastRecordingMidiBytes, lastRecordingMidiFilename);
  });
}

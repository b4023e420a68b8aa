// Live recording: a separate tracker fed the live hops while recording, its events stamped with
// their position from the recording's start on the listening's timeline (detector_worker.js), and
// the file built when it ends. The timeline keeps the rate of the capture that listening began
// with: after a fall-back to a capture of another rate the hops are placed at their times, and a
// loss in the stream moves the later hops on by the time lost. With "Clean Up Notes" the recording
// keeps its hops too, each judged with the settings that its tracker had for it and placed with the
// live detector's own hop and window, and the file has its notes cleaned up.
import { byId, countNotes, oneDecimal, restyleButton } from '../page/dom.js';
import { buildMidiFileWithNotes } from '../page/engine/midi_file.js';
import { HOP_FIELDS, HOP_RECORD, hopFromRecord } from '../page/engine/hop_record.js';
import { HopLog } from '../page/engine/hop_log.js';
import { cleanUpNotes } from '../page/engine/note_cleanup.js';
import { NoteTracker, eventsAt } from '../page/engine/note_tracker.js';
import { readSettings } from '../page/settings.js';
import { offerForTempoFinding } from '../page/tempo_finding.js';
import { downloadMidi } from '../midi/download.js';
import { showNotePreview } from '../preview/note_preview.js';
import { followLiveBlocks, liveAudioContext, startMic, stopMic, unfollowLiveBlocks } from './listening.js';
import { installStartStopButton } from './start_stop_button.js';

let recording = false;
let micStartedByRecording = false;
let recordingNoteTracker = null;
let recordedEvents = [];
let recordingStart = null; // on the timeline: the first recorded block's start
let recordedLength = 0; // on the timeline, from recordingStart
let recordingRate = 0; // the timeline's
let recordingGeneration = null; // of the live tracker's state, whose change ends a sounding note
let recordedHops = null; // a HopLog, for the notes cleaned up from the hops
let cleanRecording = false; // "Clean Up Notes" as the recording began: its file holds those notes
let lastRecordingMidiBytes = null;
let lastRecordingMidiFilename = '';

// Follows the live blocks while a recording runs. The recording counts in whole delivered blocks
// (the capture's frames, or one hop each through the audio worklet, or 2048 samples through the
// script-processing node), so its length is a whole number of them and the time found lost
// between them: a hop is stamped with its block's place less the recording's start, plus its
// index within the block, on the timeline. The hop log takes the detector's hop and window from
// each block, on the timeline too.
const recorder = {
  onBlock({ at, length, sampleRate, timelineRate, hopSize, windowSize, records, generation }) {
    // A recording begun while the microphone was still being granted learns the timeline's rate
    // with its first block: the capture's own rate may differ from the context's.
    if (recordingStart === null) {
      recordingStart = at;
      recordingRate = timelineRate;
      recordingGeneration = generation;
    }
    const offset = at - recordingStart;
    const scale = timelineRate / sampleRate;
    // The live detector started afresh (a new lowest note, a fall-back): a sounding note ends
    // where the new start's first block begins.
    if (generation !== recordingGeneration) {
      const here = eventsAt(recordedEvents, Math.round(offset));
      recordingNoteTracker.allNotesOff(here.onNoteOff, here.onBend);
      recordingGeneration = generation;
    }
    const settings = readSettings();
    recordingNoteTracker.setSettings(settings);
    recordedHops.setSettings(settings);
    for (let r = 0; r < records.length; r += HOP_FIELDS) {
      const place = offset + records[r + HOP_RECORD.index] * scale;
      const hop = hopFromRecord(records, r);
      const to = eventsAt(recordedEvents, Math.round(place));
      recordingNoteTracker.processHop(hop, to.onNoteOn, to.onNoteOff, to.onBend, to.onControl);
      recordedHops.add(hop, place, hopSize * scale, windowSize * scale);
    }
    recordedLength = Math.round(offset + length * scale);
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
  recordedHops = new HopLog();
  cleanRecording = readSettings().cleanNotes;
  recordingNoteTracker.restartBendStream(eventsAt(recordedEvents, 0).onControl);
  recordingStart = null;
  recordingRate = 0;
  recordedLength = 0;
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
  const end = eventsAt(recordedEvents, recordedLength);
  recordingNoteTracker.allNotesOff(end.onNoteOff, end.onBend);
  // The tempo is found from the cleaned-up notes whichever the file holds.
  const beatNotes = cleanUpNotes(recordedEvents, recordedHops, recordingRate);
  recordedHops = null;
  if (cleanRecording) recordedEvents = beatNotes;
  const noteCount = recordedEvents.filter((event) => event.type === 'on').length;
  const sampleRate = recordingRate;
  const seconds = recordedLength / recordingRate;
  // Without notes there is no file, and the preview of the result before ends all the same.
  let built = { bytes: null, events: recordedEvents };
  if (noteCount > 0) {
    const settings = readSettings();
    built = buildMidiFileWithNotes(recordedEvents, sampleRate, settings);
    const keep = (rewritten) => offerRecording(rewritten, sampleRate, seconds);
    offerForTempoFinding({ events: recordedEvents, beatNotes, sampleRate, settings, keep });
    lastRecordingMidiFilename = recordingFilename(new Date());
  }
  byId('recordDot').classList.remove('recording');
  byId('recordStatusText').textContent =
    noteCount === 0
      ? 'Recording stopped - no notes detected.'
      : `${countNotes(noteCount)} recorded (${oneDecimal(seconds)}s).`;
  byId('recordingActions').hidden = noteCount === 0;
  offerRecording(built, sampleRate, seconds);
  restyleButton(byId('toggleRecordBtn'), 'btn-danger', 'btn-ghost', 'Start Recording');
}

// The recording's file as offered, and its notes in the preview: when the recording ends, and
// again when Find writes its file anew.
function offerRecording({ bytes, events, tempo }, sampleRate, seconds) {
  lastRecordingMidiBytes = bytes;
  const actions = byId('recordingActions');
  showNotePreview({ events, tempo, sampleRate, seconds }, actions, actions);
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

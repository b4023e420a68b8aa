// Converts a decoded audio buffer to note events: the mono mix runs through a new detector and
// tracker in chunks of 65,536 samples, yielding to the page between chunks so that a long file
// never freezes it.
import { downmix } from '../page/engine/downmix.js';
import { NoteTracker } from '../page/engine/note_tracker.js';
import { PitchDetector } from '../page/engine/pitch_detector.js';

const CHUNK_SIZE = 65536;

const nextTask = () => new Promise((resolve) => setTimeout(resolve, 0));

export async function processFileOffline(audioBuffer, settings, onProgress) {
  const { sampleRate, numberOfChannels, length: n } = audioBuffer;
  const channels = [];
  for (let c = 0; c < numberOfChannels; c++) channels.push(audioBuffer.getChannelData(c));
  const mono = downmix(channels);

  const filePitchDetector = new PitchDetector();
  filePitchDetector.prepare(sampleRate);
  const fileNoteTracker = new NoteTracker();
  fileNoteTracker.setSettings(settings);

  const events = [];
  let pos = 0;
  for (;;) {
    const end = Math.min(pos + CHUNK_SIZE, n);
    const chunkStart = pos;
    filePitchDetector.pushSamples(mono.subarray(pos, end), (hop, index) => {
      const sampleIndex = chunkStart + index;
      fileNoteTracker.processHop(
        hop,
        (note, velocity) => events.push({ type: 'on', note, velocity, sampleIndex }),
        (note) => events.push({ type: 'off', note, sampleIndex }),
      );
    });
    pos = end;
    if (onProgress) onProgress(pos / n);
    if (pos >= n) break;
    await nextTask();
  }
  fileNoteTracker.allNotesOff((note) => events.push({ type: 'off', note, sampleIndex: n }));
  return { events, sampleRate };
}

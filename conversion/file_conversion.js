// Converts a decoded audio buffer, or a mix streamed from a file, to note events. The mono mix is
// cut into chunks of 65,536 samples; workers analyse the chunks' hops on every core, and the
// page's tracker takes the hops chunk by chunk in file order, yielding to the page between
// chunks. Hops are independent given their windows, so the events are exactly those of one
// detector pushed the whole file.
import { downmix } from '../page/engine/downmix.js';
import { HOP_FIELDS, HOP_RECORD, hopFromRecord } from '../page/engine/hop_record.js';
import { HopLog } from '../page/engine/hop_log.js';
import { cleanUpNotes } from '../page/engine/note_cleanup.js';
import { NoteTracker, eventsAt } from '../page/engine/note_tracker.js';
import { PitchDetector, defaultMinFrequencyHz } from '../page/engine/pitch_detector.js';
import { chunkStretches } from './conversion_chunks.js';
import { analyseStretches } from './hop_workers.js';

const NO_HOPS = new Float64Array(0);

// Yields to the page's event loop: clicks, slider moves and live audio blocks waiting by then run
// before the next chunk. A message to ourselves is a task like a 0 ms timer, without the 4 ms that
// browsers add to every timer nested five deep, which for a 10-minute file (404 chunks) idled the
// page for 1.6 s of a 3 s conversion.
function nextTask() {
  const { port1, port2 } = new MessageChannel();
  return new Promise((resolve) => {
    port1.onmessage = () => {
      port1.close();
      resolve();
    };
    port2.postMessage(null);
  });
}

const oneWorkerPerCore = () => Math.max(1, navigator.hardwareConcurrency || 1);

// A decoded buffer's channels mixed to mono, as convertMix takes a mix.
export function mixOfBuffer(audioBuffer) {
  const { sampleRate, numberOfChannels, length: frames } = audioBuffer;
  const channels = [];
  for (let c = 0; c < numberOfChannels; c++) channels.push(audioBuffer.getChannelData(c));
  const mono = downmix(channels);
  return { sampleRate, frames, fill: (into, start, end) => into.set(mono.subarray(start, end)) };
}

// Converts a mono mix that is read as the workers need it: mix is { sampleRate, frames, fill },
// with fill as analyseStretches takes it (a decoded buffer's mix, or a file streamed from disk).
// workerCount: how many workers analyse the hops; the result is the same for any number.
// minFrequencyHz: the lowest note, which sizes the detectors' window. Besides the events and the
// rate, it tells how many hops took the engine's exact integer path: whether they do depends on
// the samples the browser's decoder gives (README, "Numbers"). The hops are kept to the end for
// the notes cleaned up from them (note_cleanup.js): the events with settings.cleanNotes, and
// beatNotes, which the tempo is found from, always.
export async function convertMix(mix, settings, onProgress, workerCount = oneWorkerPerCore(), minFrequencyHz = defaultMinFrequencyHz()) {
  const { sampleRate, frames: n } = mix;
  // Prepared as the workers' detectors are, for the window and hop at this rate.
  const sizing = new PitchDetector();
  sizing.prepare(sampleRate, minFrequencyHz);
  const fileNoteTracker = new NoteTracker();
  fileNoteTracker.setSettings(settings);

  // Each chunk's hops go to one worker; a chunk whose samples hold no whole window has none.
  const { chunks, stretches } = chunkStretches(n, sizing.windowSize, sizing.hopSize);
  const analysis = analyseStretches(mix, { sampleRate, minFrequencyHz }, stretches, workerCount);

  const events = [];
  const hopLog = new HopLog();
  hopLog.setSettings(settings);
  fileNoteTracker.restartBendStream(eventsAt(events, 0).onControl);
  let integerPathHops = 0;
  try {
    for (const chunk of chunks) {
      const records = chunk.analysis >= 0 ? await analysis.results[chunk.analysis] : NO_HOPS;
      // Taken once: a long file's hops are not kept to its end.
      if (chunk.analysis >= 0) analysis.results[chunk.analysis] = null;
      for (let r = 0; r < records.length; r += HOP_FIELDS) {
        integerPathHops += records[r + HOP_RECORD.integerPath];
        const position = chunk.start + records[r + HOP_RECORD.index];
        const to = eventsAt(events, position);
        const hop = hopFromRecord(records, r);
        fileNoteTracker.processHop(hop, to.onNoteOn, to.onNoteOff, to.onBend, to.onControl);
        hopLog.add(hop, position, sizing.hopSize, sizing.windowSize);
      }
      if (onProgress) onProgress(chunk.end / n);
      if (chunk.end < n) await nextTask();
    }
  } finally {
    analysis.stop();
  }
  const end = eventsAt(events, n);
  fileNoteTracker.allNotesOff(end.onNoteOff, end.onBend);
  const cleaned = cleanUpNotes(events, hopLog, sampleRate);
  return { events: settings.cleanNotes ? cleaned : events, beatNotes: cleaned, sampleRate, integerPathHops };
}

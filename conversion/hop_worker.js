// A conversion worker. It starts an engine instance of its own from the page's compiled module,
// then analyses each stretch of samples the page sends and hands back its hops, in order, as one
// array of records, with the stretch's buffer for the page to fill again.
import { startEngine } from '../page/engine/wasm.js';
import { PitchDetector } from '../page/engine/pitch_detector.js';

let detector = null;

self.onmessage = ({ data }) => {
  if (data.module) {
    startEngine(data.module);
    detector = new PitchDetector();
    return;
  }
  // A stretch begins a window's worth before its first hop: a freshly prepared detector reaches
  // that hop holding the very window that the whole file's run holds there.
  const { stretch, sampleRate, minFrequencyHz, buffer, length } = data;
  detector.prepare(sampleRate, minFrequencyHz);
  const records = detector.pushForRecords(buffer.subarray(0, length));
  self.postMessage({ stretch, buffer, records }, [buffer.buffer, records.buffer]);
};

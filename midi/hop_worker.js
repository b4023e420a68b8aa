// A conversion worker. It starts an engine instance of its own from the page's compiled module,
// then analyses each stretch of samples the page sends and posts back its hops, in order, with
// the file position of the sample that completed each.
import { startEngine } from '../page/engine/wasm.js';
import { PitchDetector } from '../page/engine/pitch_detector.js';

let detector = null;
let sampleRate = 0;

self.onmessage = ({ data }) => {
  if (data.module) {
    startEngine(data.module);
    detector = new PitchDetector();
    sampleRate = data.sampleRate;
    return;
  }
  // A stretch begins a window's worth before its first hop: a freshly prepared detector reaches
  // that hop holding the very window that the whole file's run holds there.
  const { stretch, start, samples } = data;
  detector.prepare(sampleRate);
  const hops = [];
  const positions = [];
  detector.pushSamples(samples, (hop, index) => {
    hops.push(hop);
    positions.push(start + index);
  });
  self.postMessage({ stretch, hops, positions });
};

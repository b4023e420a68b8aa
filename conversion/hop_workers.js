// Analyses the hops of a conversion on workers, each with its own instance of the engine. The
// workers come from the script the page carries, through a Blob URL: the page's origin serves no
// other file. Each holds two stretches, and gets the next as it hands one back: it never waits
// for the page between stretches, and tonal stretches (quick to analyse) and noisy ones (slow)
// spread evenly.
import hopWorkerScript from 'mivo-hop-worker.js';
import { engineModule } from '../page/engine/wasm.js';

let scriptUrl = null;
// Workers that finished a conversion serve the next: it then starts at once, on engines whose
// code is already compiled for speed.
const idleWorkers = [];
// A stretch travels to its worker in one of these buffers and comes back in it, to be filled with
// the next: a long file then touches a few buffers' worth of fresh memory instead of its whole
// length again.
let spareBuffers = [];

function startWorker() {
  scriptUrl ??= URL.createObjectURL(new Blob([hopWorkerScript], { type: 'text/javascript' }));
  const worker = new Worker(scriptUrl);
  worker.postMessage({ module: engineModule() });
  return worker;
}

// samples: the mono mix, as fill(into, start, end), which copies samples [start, end) into `into`
// (at once, or by the promise it returns; it is called in the order of the stretches).
// sizing: { sampleRate, minFrequencyHz }, for which the workers prepare their detectors.
// stretches: { start, end } ranges of the mix, each holding at least one hop's window and
// beginning where its first window begins. Returns results, one promise per stretch in the same
// order, each of a Float64Array of the stretch's hop records (page/engine/hop_record.js, the index
// counted from the stretch's start), and stop(), which the caller calls once it is done with them.
export function analyseStretches(samples, sizing, stretches, workerCount) {
  const settle = stretches.map(() => ({}));
  const results = settle.map(
    (s) =>
      new Promise((resolve, reject) => {
        s.resolve = resolve;
        s.reject = reject;
      }),
  );
  // The caller waits for the results in order; the others' failure is the same failure.
  for (const result of results) result.catch(() => {});

  const bufferLength = stretches.reduce((longest, { start, end }) => Math.max(longest, end - start), 0);
  spareBuffers = spareBuffers.filter((buffer) => buffer.length >= bufferLength);
  let next = 0;
  let answered = 0;
  let failed = false;
  let stopped = false;
  const fail = (error) => {
    failed = true;
    for (const s of settle) s?.reject(error);
  };
  const send = async (worker) => {
    if (next >= stretches.length) return;
    const stretch = next++;
    const { start, end } = stretches[stretch];
    const buffer = spareBuffers.pop() ?? new Float32Array(bufferLength);
    try {
      await samples.fill(buffer, start, end);
    } catch (error) {
      fail(error);
      return;
    }
    // A worker whose conversion ended meanwhile may be serving the next one.
    if (stopped || failed) return;
    worker.postMessage({ stretch, ...sizing, buffer, length: end - start }, [buffer.buffer]);
  };
  const count = Math.min(workerCount, stretches.length);
  const workers = idleWorkers.splice(0, count);
  while (workers.length < count) workers.push(startWorker());
  for (const worker of workers) {
    worker.onmessage = ({ data: { stretch, buffer, records } }) => {
      spareBuffers.push(buffer);
      answered++;
      // Let go of it, so that what the caller has taken is not kept here to the end.
      const s = settle[stretch];
      settle[stretch] = null;
      s.resolve(records);
      send(worker);
    };
    worker.onerror = (event) => {
      event.preventDefault();
      fail(new Error(event.message));
    };
  }
  for (let round = 0; round < 2; round++) workers.forEach(send);

  // Workers that answered everything they were sent are idle and kept; after a failure, or when
  // the caller stops early, they are ended, so that no stretch of this conversion reaches the next.
  const stop = () => {
    stopped = true;
    const reusable = !failed && answered === stretches.length;
    for (const worker of workers) {
      worker.onmessage = null;
      worker.onerror = null;
      if (reusable) idleWorkers.push(worker);
      else worker.terminate();
    }
  };
  return { results, stop };
}

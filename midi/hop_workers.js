// Analyses the hops of a conversion on workers, each with its own instance of the engine. The
// workers come from the script the page carries, through a Blob URL: the page's origin serves no
// other file. Each holds two stretches, and gets the next as it posts one: it never waits for the
// page between stretches, and tonal stretches (quick to analyse) and noisy ones (slow) spread
// evenly.
import hopWorkerScript from 'mivo-hop-worker.js';
import { engineModule } from '../page/engine/wasm.js';

let scriptUrl = null;

// stretches: { start, end } ranges of mono, each holding at least one hop's window and beginning
// where its first window begins. Returns results, one promise per stretch in the same order,
// each of { hops, positions }, and stop(), which ends the workers.
export function analyseStretches(mono, sampleRate, stretches, workerCount) {
  scriptUrl ??= URL.createObjectURL(new Blob([hopWorkerScript], { type: 'text/javascript' }));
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

  let next = 0;
  const send = (worker) => {
    if (next >= stretches.length) return;
    const { start, end } = stretches[next];
    const samples = mono.slice(start, end);
    worker.postMessage({ stretch: next, start, samples }, [samples.buffer]);
    next++;
  };
  const workers = [];
  for (let w = 0; w < Math.min(workerCount, stretches.length); w++) {
    const worker = new Worker(scriptUrl);
    worker.onmessage = ({ data: { stretch, hops, positions } }) => {
      settle[stretch].resolve({ hops, positions });
      send(worker);
    };
    worker.onerror = (event) => {
      event.preventDefault();
      const error = new Error(event.message);
      for (const s of settle) s.reject(error);
    };
    worker.postMessage({ module: engineModule(), sampleRate });
    workers.push(worker);
  }
  for (let round = 0; round < 2; round++) workers.forEach(send);
  return { results, stop: () => workers.forEach((worker) => worker.terminate()) };
}

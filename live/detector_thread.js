// The page's side of the live detector's worker (detector_worker.js): it starts the worker from
// the script the page carries, through a Blob URL, and hands it the page's compiled engine. One
// worker serves one listening; ending it ends everything the worker still had for the page.
import detectorScript from 'mivo-detector-worker.js';
import { engineModule } from '../page/engine/wasm.js';

let scriptUrl = null;

// onMessage(data) gets each of the worker's messages; onError(error) a failure of the worker
// itself (its script did not run).
export function startDetectorThread(settings, onMessage, onError) {
  scriptUrl ??= URL.createObjectURL(new Blob([detectorScript], { type: 'text/javascript' }));
  const worker = new Worker(scriptUrl);
  worker.onmessage = ({ data }) => onMessage(data);
  worker.onerror = (event) => {
    event.preventDefault();
    onError(new Error(event.message));
  };
  worker.postMessage({ type: 'start', module: engineModule(), settings });
  return worker;
}

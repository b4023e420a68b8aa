// The modules that the page's code imports by name and the bundler supplies: the engine's wasm
// (base64, from a build's output), the conversion worker's script and the live capture's worklet
// script (each bundled to a string, so the page loads them from Blob URLs and its origin serves no
// other file).
import { build } from 'esbuild';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');

export const BUNDLE_TARGET = 'chrome110';

const engineWasm = (wasmFile) => ({
  name: 'mivo-engine',
  setup(b) {
    b.onResolve({ filter: /^mivo-engine\.wasm$/ }, () => ({ path: resolve(wasmFile) }));
  },
});

// A worker is handed the page's compiled module, so its script carries no second copy of the
// engine: there the name stands for nothing.
const engineHandedOver = {
  name: 'mivo-engine-handed-over',
  setup(b) {
    b.onResolve({ filter: /^mivo-engine\.wasm$/ }, () => ({ path: 'mivo-engine.wasm', namespace: 'handed-over' }));
    b.onLoad({ filter: /.*/, namespace: 'handed-over' }, () => ({ contents: 'export default "";', loader: 'js' }));
  },
};

const hopWorkerScript = (plugins) => ({
  name: 'mivo-hop-worker',
  setup(b) {
    b.onResolve({ filter: /^mivo-hop-worker\.js$/ }, () => ({ path: 'mivo-hop-worker.js', namespace: 'worker-script' }));
    b.onLoad({ filter: /.*/, namespace: 'worker-script' }, async () => {
      const worker = await build({
        entryPoints: [join(root, 'midi/hop_worker.js')],
        bundle: true,
        format: 'iife',
        target: BUNDLE_TARGET,
        minify: true,
        write: false,
        plugins: [...plugins, engineHandedOver],
        logLevel: 'warning',
      });
      return { contents: worker.outputFiles[0].text, loader: 'text' };
    });
  },
});

// The worklet's script imports nothing: it needs only minifying.
const captureProcessorScript = {
  name: 'mivo-capture-processor',
  setup(b) {
    b.onResolve({ filter: /^mivo-capture-processor\.js$/ }, () => ({ path: 'mivo-capture-processor.js', namespace: 'worklet-script' }));
    b.onLoad({ filter: /.*/, namespace: 'worklet-script' }, async () => {
      const processor = await build({
        entryPoints: [join(root, 'live/capture_processor.js')],
        bundle: true,
        format: 'iife',
        target: BUNDLE_TARGET,
        minify: true,
        write: false,
        logLevel: 'warning',
      });
      return { contents: processor.outputFiles[0].text, loader: 'text' };
    });
  },
};

// extra: plugins for the page's own modules, applied to the worker's script as well (a benchmark
// puts another detector in place of the engine's this way).
export const pageModulePlugins = (wasmFile, extra = []) => [
  ...extra,
  engineWasm(wasmFile),
  hopWorkerScript(extra),
  captureProcessorScript,
];

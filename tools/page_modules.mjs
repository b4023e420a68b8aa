// The modules that the page's code imports by name and the bundler supplies: the engine's wasm
// (base64, from a build's output), the conversion worker's script, the live detector's worker
// script and the live capture's worklet script (each bundled to a string, so the page loads them from Blob URLs and its origin serves no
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

// A script that the page loads from a Blob URL: `entry` bundled and minified on its own, then
// imported by the page under `name` as a string.
const inlinedScript = (name, entry, plugins) => ({
  name,
  setup(b) {
    const filter = new RegExp(`^${name.replace(/[.]/g, '\\.')}$`);
    b.onResolve({ filter }, () => ({ path: name, namespace: 'inlined-script' }));
    b.onLoad({ filter, namespace: 'inlined-script' }, async () => {
      const script = await build({
        entryPoints: [join(root, entry)],
        bundle: true,
        format: 'iife',
        target: BUNDLE_TARGET,
        minify: true,
        write: false,
        plugins,
        logLevel: 'warning',
      });
      return { contents: script.outputFiles[0].text, loader: 'text' };
    });
  },
});

// extra: plugins for the page's own modules, applied to the worker's script as well (a benchmark
// puts another detector in place of the engine's this way).
export const pageModulePlugins = (wasmFile, extra = []) => [
  ...extra,
  engineWasm(wasmFile),
  inlinedScript('mivo-hop-worker.js', 'conversion/hop_worker.js', [...extra, engineHandedOver]),
  inlinedScript('mivo-detector-worker.js', 'live/detector_worker.js', [...extra, engineHandedOver]),
  // The worklet's script imports nothing: it needs only minifying.
  inlinedScript('mivo-capture-processor.js', 'live/capture_processor.js', []),
];

// Puts the page's engine face (the same JS modules and the same wasm as the page) and its file
// conversion on window.mivoEngine, so that a test can drive them directly inside the served page.
import { build } from 'esbuild';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { pageModulePlugins } from '../../tools/page_modules.mjs';
import { BUILD } from './harness.js';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');

let bundle = null;

async function engineBundle() {
  bundle ??= build({
    stdin: {
      contents: `
        export { PitchDetector } from './page/engine/pitch_detector.js';
        export { NoteTracker } from './page/engine/note_tracker.js';
        export * from './page/engine/note_math.js';
        export * from './page/engine/midi_file.js';
        export { HopLog, cleanUpNotes } from './page/engine/note_cleanup.js';
        export { convertMix, mixOfBuffer } from './conversion/file_conversion.js';`,
      resolveDir: root,
    },
    bundle: true,
    format: 'iife',
    globalName: 'mivoEngine',
    write: false,
    loader: { '.wasm': 'base64' },
    plugins: pageModulePlugins(join(BUILD, 'wasm/mivo_engine.wasm')),
  }).then((result) => result.outputFiles[0].text);
  return bundle;
}

export async function installEngine(page) {
  await page.addScriptTag({ content: await engineBundle() });
}

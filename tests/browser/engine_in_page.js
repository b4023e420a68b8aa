// Puts page modules (the same JS modules and the same wasm as the page) on a global of the served
// page, so that a test or a benchmark can drive them directly inside it: the engine's face and the
// file conversion on window.mivoEngine, or any other modules a caller names.
import { build } from 'esbuild';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { pageModulePlugins } from '../../tools/page_modules.mjs';
import { BUILD } from './harness.js';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');

// The script that puts what `exports` (module source, paths from the project's root) exports on
// window[globalName], bundled as the page bundles it.
export async function pageModulesScript(exports, globalName) {
  const result = await build({
    stdin: { contents: exports, resolveDir: root },
    bundle: true,
    format: 'iife',
    globalName,
    write: false,
    loader: { '.wasm': 'base64' },
    plugins: pageModulePlugins(join(BUILD, 'wasm/mivo_engine.wasm')),
  });
  return result.outputFiles[0].text;
}

let engineScript = null;

export async function installEngine(page) {
  engineScript ??= pageModulesScript(
    `
      export { PitchDetector } from './page/engine/pitch_detector.js';
      export { NoteTracker } from './page/engine/note_tracker.js';
      export { LiveCleanTracker } from './page/engine/live_clean_tracker.js';
      export * from './page/engine/note_math.js';
      export * from './page/engine/midi_file.js';
      export { HopLog } from './page/engine/hop_log.js';
      export { cleanUpNotes } from './page/engine/note_cleanup.js';
      export { convertMix, mixOfBuffer } from './conversion/file_conversion.js';`,
    'mivoEngine',
  );
  await page.addScriptTag({ content: await engineScript });
}

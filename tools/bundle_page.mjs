// Builds the page as served: dist/index.html with the page logic (bundled, the engine's wasm
// inline as base64, the conversion worker's and the capture worklet's scripts inline as text) in
// place of its script tag, and dist/manifest.json beside it.
// Usage: node tools/bundle_page.mjs WASM_FILE OUTPUT_DIR
import { build } from 'esbuild';
import { mkdir, readFile, writeFile, copyFile } from 'node:fs/promises';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { BUNDLE_TARGET, pageModulePlugins } from './page_modules.mjs';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const [wasmFile, outputDir] = process.argv.slice(2);
if (!wasmFile || !outputDir) {
  console.error('usage: node tools/bundle_page.mjs WASM_FILE OUTPUT_DIR');
  process.exit(2);
}

const PLACEHOLDER = '<script src="page.js"></script>';

const bundled = await build({
  entryPoints: [join(root, 'page/main.js')],
  bundle: true,
  format: 'iife',
  target: BUNDLE_TARGET,
  minify: true,
  write: false,
  loader: { '.wasm': 'base64' },
  plugins: pageModulePlugins(wasmFile),
  logLevel: 'warning',
});
const script = bundled.outputFiles[0].text.trim();
if (/<\/script/i.test(script)) throw new Error('the bundled page logic contains a closing script tag');

const html = await readFile(join(root, 'dist/index.html'), 'utf8');
const parts = html.split(PLACEHOLDER);
if (parts.length !== 2) throw new Error(`dist/index.html must hold exactly one ${PLACEHOLDER}`);

await mkdir(outputDir, { recursive: true });
await writeFile(join(outputDir, 'index.html'), `${parts[0]}<script>${script}</script>${parts[1]}`);
await copyFile(join(root, 'dist/manifest.json'), join(outputDir, 'manifest.json'));

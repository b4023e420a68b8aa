// The page's modules as the bundler sees them, from page/main.js and from the conversion and live
// detector workers' scripts on: no module may depend on itself through its imports, so that each piece can be read
// and changed from one side; and the conversion room and the live one reach nothing of each other.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'esbuild';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');

async function importGraph() {
  const { metafile } = await build({
    absWorkingDir: root,
    entryPoints: ['page/main.js', 'conversion/hop_worker.js', 'live/detector_worker.js'],
    bundle: true,
    write: false,
    outdir: 'unwritten',
    metafile: true,
    format: 'esm',
    external: ['mivo-engine.wasm', 'mivo-hop-worker.js', 'mivo-detector-worker.js', 'mivo-capture-processor.js'],
    logLevel: 'silent',
  });
  return new Map(
    Object.entries(metafile.inputs).map(([path, { imports }]) => [
      path,
      imports.filter(({ external }) => !external).map(({ path: imported }) => imported),
    ]),
  );
}

// Every cycle once, as the list of modules around it, by a depth-first walk that reports an
// import back into the modules it is walking.
function cycles(graph) {
  const found = [];
  const done = new Set();
  const walking = [];
  const walk = (module) => {
    if (done.has(module)) return;
    const at = walking.indexOf(module);
    if (at >= 0) {
      found.push([...walking.slice(at), module]);
      return;
    }
    walking.push(module);
    for (const imported of graph.get(module) ?? []) walk(imported);
    walking.pop();
    done.add(module);
  };
  for (const module of graph.keys()) walk(module);
  return found;
}

test('the cycle finder finds a cycle of two and one of three', () => {
  const graph = new Map([
    ['a', ['b']],
    ['b', ['a', 'c']],
    ['c', ['d']],
    ['d', ['e']],
    ['e', ['c']],
  ]);
  assert.deepEqual(cycles(graph), [
    ['a', 'b', 'a'],
    ['c', 'd', 'e', 'c'],
  ]);
});

test("the page's modules import one another in one direction only", async () => {
  const graph = await importGraph();
  assert.ok(
    ['live/recording.js', 'live/listening.js', 'conversion/hop_worker.js'].every((module) => graph.has(module)),
    [...graph.keys()].join(' '),
  );
  assert.deepEqual(cycles(graph), []);
});

test('the conversion room and the live one import nothing of each other: what both use lives in page/', async () => {
  const graph = await importGraph();
  const other = { conversion: 'live', live: 'conversion' };
  const room = (module) => module.split('/')[0];
  const crossings = [...graph].flatMap(([module, imports]) =>
    imports.filter((imported) => room(imported) === other[room(module)]).map((imported) => `${module} -> ${imported}`),
  );
  assert.deepEqual(crossings, []);
});

// The WebAssembly engine's detector throughput in Node's V8 (the engine Chromium runs it with), on
// 10 s of white noise, where every lag is computed: float samples (the wide kernel) and 16-bit
// samples (the exact integer path). Given several modules, it times them side by side, alternating,
// and keeps each one's best of RUNS, so that a loaded machine slows them alike.
//
// Usage: node bench/wasm_detector_bench.mjs [module.wasm ...]   (default build/wasm/mivo_engine.wasm)
// Environment: RUNS (default 5).
import { readFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const modules = process.argv.length > 2 ? process.argv.slice(2) : [join(root, 'build/wasm/mivo_engine.wasm')];
const RUNS = Number(process.env.RUNS ?? 5);
const SECONDS = 10;

function load(path) {
  const instance = new WebAssembly.Instance(new WebAssembly.Module(readFileSync(path)), {});
  instance.exports._initialize();
  return instance.exports;
}

// The same xorshift noise as the native benchmark's, full scale ±0.9; 16-bit as a file gives it.
function noise(count, sixteenBit) {
  const out = new Float32Array(count);
  let x = 0x9e3779b97f4a7c15n + 1n;
  for (let i = 0; i < count; i++) {
    x ^= (x << 13n) & 0xffffffffffffffffn;
    x ^= x >> 7n;
    x ^= (x << 17n) & 0xffffffffffffffffn;
    const v = 0.9 * ((Number(x >> 11n) / 2 ** 53) * 2 - 1);
    out[i] = sixteenBit ? Math.max(-32768, Math.min(32767, Math.round(v * 32768))) / 32768 : v;
  }
  return out;
}

// One run: seconds of the signal through a fresh detector; squared differences of the definition
// per second (each hop of noise computes every lag).
function run(engine, signal, rate) {
  const d = engine.detector_create();
  engine.detector_prepare(d, rate, 60);
  const block = engine.detector_max_block();
  const tauMax = engine.detector_window_size(d) / 2;
  let hops = 0;
  const start = performance.now();
  for (let at = 0; at < signal.length; at += block) {
    const part = signal.subarray(at, at + block);
    new Float32Array(engine.memory.buffer, engine.detector_input(d), part.length).set(part);
    hops += engine.detector_push(d, part.length);
  }
  const seconds = (performance.now() - start) / 1000;
  engine.detector_destroy(d);
  return (hops * (tauMax - 1) * tauMax) / seconds;
}

const engines = modules.map(load);
const rows = [];
for (const rate of [44100, 48000]) {
  for (const sixteenBit of [false, true]) {
    const signal = noise(SECONDS * rate, sixteenBit);
    const best = engines.map(() => 0);
    for (let r = 0; r < RUNS; r++) {
      engines.forEach((engine, i) => {
        best[i] = Math.max(best[i], run(engine, signal, rate));
      });
    }
    rows.push({ rate, samples: sixteenBit ? '16-bit noise' : 'float noise', best });
  }
}
console.log(`wasm detector, ${SECONDS} s of noise, best of ${RUNS}: squared differences of the definition per second`);
console.log(`${'signal'.padEnd(26)}${modules.map((m, i) => `[${i}]`.padStart(12)).join('')}${modules.length > 1 ? '   [0] / [1]' : ''}`);
for (const { rate, samples, best } of rows) {
  const cells = best.map((v) => `${(v / 1e9).toFixed(2)} G/s`.padStart(12)).join('');
  const ratio = best.length > 1 ? `   ${(best[0] / best[1]).toFixed(2)}x` : '';
  console.log(`${`${samples}, ${rate} Hz`.padEnd(26)}${cells}${ratio}`);
}
modules.forEach((m, i) => console.log(`[${i}] ${m}`));

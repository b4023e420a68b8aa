// The engine as the page runs it, in headless Chromium: the detector's throughput, the speed of a
// file conversion, and the cost of the live block callback, each beside a plain-JavaScript
// rendering of the same detection method, so that the worth of the WebAssembly engine is visible.
// The conversion is timed at both common context rates, on every core and on one worker, with
// each browser process's CPU time and page faults; the conversion alone with one worker and
// with two, each worker's busy time and CPU time per hop beside the same code on the page's thread
// and the same wasm in Node on the same samples. Reading and decoding the file alone comes first,
// with the renderer's CPU and faults and the browser's peak memory: the browser's share of every
// conversion figure.
//
// Usage: node bench/page_bench.mjs            (after cmake --build build)
// Environment: MIVO_BUILD, MIVO_DIST (as for the browser tests), RUNS (repeats of the wasm
// conversions, taken in turn and the best of each kept; default 3: they are short, so one stall
// of the machine would show), BLOCKS (live blocks timed; default 3000), AUDIO (another file for
// parts b, p and d), PARTS (the parts to run, default abpcd: a throughput, b conversion at both
// rates, p beside the plain detector, c live blocks, d workers), BEFORE_ROOT (a source tree of
// another revision with its build/ and node_modules, whose page and conversion are timed beside
// this one's, taken in turn). The plain-JavaScript conversions run once: at minutes each, a stall
// hardly moves them.
//
// Headless Chromium makes its audio contexts at 44.1 kHz and has no switch for another rate, so
// the converter's context is given the rate through the constructor's own option: an init script
// puts the rate in when the page asks for the default.
import { build } from 'esbuild';
import { execFile } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { cpus, loadavg } from 'node:os';
import { readFile } from 'node:fs/promises';
import { basename, dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { chunkStretches } from '../conversion/conversion_chunks.js';
import { BUILD, DIST, ORIGIN, openPage, pendingMidi } from '../tests/browser/harness.js';
import { BUNDLE_TARGET, pageModulePlugins } from '../tools/page_modules.mjs';
import { costsBetween, processCosts, watchThreads } from './chromium_processes.mjs';
import { measuredBrowser } from './measured_browser.mjs';

const run = promisify(execFile);
const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const RUNS = Number(process.env.RUNS ?? 3);
const BLOCKS = Number(process.env.BLOCKS ?? 3000);
const AUDIO = process.env.AUDIO ?? join(root, 'build/bench-audio/realistic-10min.wav');
const BEFORE_ROOT = process.env.BEFORE_ROOT && resolve(process.env.BEFORE_ROOT);
const PARTS = process.env.PARTS ?? 'abpcd';
const CONTEXT_RATES = [44100, 48000];

// The detection method written the obvious way: every lag of the difference function summed in
// Float64, then the threshold search, the walk and the parabola. It stands in for the engine's
// PitchDetector module in the "plain" bundles, with the same interface.
const PLAIN_DETECTOR = `
import { HOP_FIELDS, HOP_RECORD } from './hop_record.js';

export const defaultMinFrequencyHz = () => 60;

export class PitchDetector {
  prepare(sampleRate, minFrequencyHz = 60) {
    const maxPeriod = Math.ceil(sampleRate / minFrequencyHz);
    let n = 1;
    while (n < 2 * maxPeriod) n *= 2;
    this.sampleRate = sampleRate;
    this.windowSize = n;
    this.hopSize = Math.floor(n / 4);
    this.tauMax = Math.floor(n / 2);
    this.ring = new Float32Array(n);
    this.window = new Float64Array(n);
    this.cmnd = new Float32Array(this.tauMax);
    this.writePos = 0;
    this.sinceHop = 0;
    this.written = 0;
  }

  pushSamples(samples, onHop) {
    const n = this.windowSize;
    for (let i = 0; i < samples.length; i++) {
      this.ring[this.writePos] = samples[i];
      this.writePos = this.writePos + 1 === n ? 0 : this.writePos + 1;
      this.sinceHop++;
      if (this.written < n) this.written++;
      if (this.sinceHop >= this.hopSize && this.written >= n) {
        this.sinceHop = 0;
        onHop(this.analyse(), i);
      }
    }
  }

  pushForRecords(samples) {
    const hops = [];
    this.pushSamples(samples, (hop, index) => hops.push({ ...hop, index }));
    const records = new Float64Array(hops.length * HOP_FIELDS);
    hops.forEach((hop, h) => {
      const r = h * HOP_FIELDS;
      records[r + HOP_RECORD.index] = hop.index;
      records[r + HOP_RECORD.hasPitch] = hop.hasPitch ? 1 : 0;
      records[r + HOP_RECORD.frequencyHz] = hop.frequencyHz;
      records[r + HOP_RECORD.confidence] = hop.confidence;
      records[r + HOP_RECORD.rms] = hop.rms;
    });
    return records;
  }

  analyse() {
    const { windowSize: n, tauMax, ring, window: w, cmnd, writePos } = this;
    let sumSquares = 0;
    for (let k = 0; k < n; k++) {
      const x = ring[(writePos + k) % n];
      w[k] = x;
      sumSquares += x * x;
    }
    const rms = Math.sqrt(sumSquares / n);
    cmnd[0] = 1;
    let runningSum = 0;
    for (let tau = 1; tau < tauMax; tau++) {
      let diff = 0;
      for (let j = 0; j < tauMax; j++) {
        const d = w[j] - w[j + tau];
        diff += d * d;
      }
      runningSum += diff;
      cmnd[tau] = runningSum > 0 ? (diff * tau) / runningSum : 1;
    }
    let tau = 2;
    while (tau <= tauMax - 2 && !(cmnd[tau] < 0.15)) tau++;
    if (tau > tauMax - 2) {
      let best = Infinity;
      for (let t = 2; t <= tauMax - 2; t++) best = Math.min(best, cmnd[t]);
      return { hasPitch: false, frequencyHz: 0, confidence: Math.max(0, 1 - best), rms };
    }
    while (tau + 1 < tauMax && cmnd[tau + 1] < cmnd[tau]) tau++;
    const e = Math.min(tau, tauMax - 2);
    const x0 = cmnd[e - 1];
    const x1 = cmnd[e];
    const x2 = cmnd[e + 1];
    const d = x0 + x2 - 2 * x1;
    const period = d > 1e-9 ? e + (0.5 * (x0 - x2)) / d : e;
    return { hasPitch: true, frequencyHz: this.sampleRate / period, confidence: Math.min(1, Math.max(0, 1 - x1)), rms };
  }
}
`;

const plainDetectorModule = {
  name: 'plain-detector',
  setup(b) {
    b.onLoad({ filter: /page[\\/]engine[\\/]pitch_detector\.js$/ }, () => ({
      contents: PLAIN_DETECTOR,
      loader: 'js',
      resolveDir: join(root, 'page/engine'),
    }));
  },
};

async function bundle(options, plain, plugins = pageModulePlugins(join(BUILD, 'wasm/mivo_engine.wasm'), plain ? [plainDetectorModule] : [])) {
  const result = await build({
    ...options,
    bundle: true,
    format: 'iife',
    target: BUNDLE_TARGET,
    write: false,
    loader: { '.wasm': 'base64' },
    plugins,
    logLevel: 'warning',
  });
  return result.outputFiles[0].text;
}

// The page's own modules, so that the figures are those of the code the page runs.
const benchFace = (plain) =>
  bundle(
    {
      stdin: {
        contents: `
          export { HOP_FIELDS } from './page/engine/hop_record.js';
          export { PitchDetector } from './page/engine/pitch_detector.js';
          export { NoteTracker } from './page/engine/note_tracker.js';
          export { readSettings } from './page/settings.js';
          export { readoutOf } from './live/readout.js';
          export { sendNoteOn, sendNoteOff } from './live/midi_output.js';
          ${convertBufferOf('./conversion/file_conversion.js', false)}
          export { downmix } from './page/engine/downmix.js';`,
        resolveDir: root,
      },
      globalName: plain ? 'plainFace' : 'wasmFace',
    },
    plain,
  );

// A face's convertBuffer(audioBuffer, settings, onProgress, workerCount): a decoded buffer's
// conversion, as the page converts it, from a tree whose file_conversion.js exports
// processFileOffline (older trees) or only the mix's conversion.
function convertBufferOf(module, offlineExported) {
  if (offlineExported) return `export { processFileOffline as convertBuffer } from '${module}';`;
  return `import { convertMix, mixOfBuffer } from '${module}';
          export const convertBuffer = (buffer, ...rest) => convertMix(mixOfBuffer(buffer), ...rest);`;
}

// BEFORE_ROOT's conversion, bundled from its own sources with its own wasm and worker script.
// Older trees keep the conversion in midi/.
async function beforeFace() {
  const { pageModulePlugins: beforePlugins } = await import(join(BEFORE_ROOT, 'tools/page_modules.mjs'));
  const folder = existsSync(join(BEFORE_ROOT, 'conversion/file_conversion.js')) ? 'conversion' : 'midi';
  const source = await readFile(join(BEFORE_ROOT, folder, 'file_conversion.js'), 'utf8');
  const module = `./${folder}/file_conversion.js`;
  return bundle(
    {
      stdin: { contents: convertBufferOf(module, source.includes('export function processFileOffline')), resolveDir: BEFORE_ROOT },
      globalName: 'beforeFace',
    },
    false,
    beforePlugins(join(BEFORE_ROOT, 'build/wasm/mivo_engine.wasm')),
  );
}

// The served page with the plain detector in place of the engine's: everything else unchanged.
async function plainPage() {
  const script = await bundle({ entryPoints: [join(root, 'page/main.js')], minify: true }, true);
  const html = await readFile(join(root, 'dist/index.html'), 'utf8');
  return html.replace('<script src="page.js"></script>', () => `<script>${script}</script>`);
}

async function serveIndex(page, html, headers = {}) {
  await page.route(`${ORIGIN}/index.html`, (route) =>
    route.fulfill({ status: 200, body: html, contentType: 'text/html; charset=utf-8', headers }),
  );
  await page.reload({ waitUntil: 'load' });
}

// a. Squared differences per second on 10 s of noise, every lag computed (noise has no dip).
async function detectorThroughput(page, face) {
  return page.evaluate(async (face) => {
    const { PitchDetector } = window[face];
    const rate = 44100;
    const noise = new Float32Array(10 * rate);
    let x = 88172645463325252n;
    for (let i = 0; i < noise.length; i++) {
      x ^= (x << 13n) & 0xffffffffffffffffn;
      x ^= x >> 7n;
      x ^= (x << 17n) & 0xffffffffffffffffn;
      noise[i] = 0.5 * ((Number(x >> 11n) / 2 ** 53) * 2 - 1);
    }
    const detector = new PitchDetector();
    const times = [];
    let hops = 0;
    let pitched = 0;
    for (let repeat = 0; repeat < 3; repeat++) {
      detector.prepare(rate);
      hops = 0;
      pitched = 0;
      const start = performance.now();
      for (let at = 0; at < noise.length; at += 2048) {
        detector.pushSamples(noise.subarray(at, at + 2048), (hop) => {
          hops++;
          if (hop.hasPitch) pitched++;
        });
      }
      times.push(performance.now() - start);
      await new Promise((r) => setTimeout(r, 0));
    }
    const tauMax = detector.windowSize / 2;
    const ms = Math.min(...times);
    return { hops, pitched, ms, perSecond: (hops * (tauMax - 1) * tauMax) / (ms / 1000) };
  }, face);
}

async function nativeThroughput() {
  const binary = join(BUILD, 'bench/mivo_detector_bench');
  const { stdout } = await run(binary, ['--benchmark_filter=DetectorNoise/44100', '--benchmark_format=json']);
  return JSON.parse(stdout).benchmarks[0]['sqdiff/s'];
}

// b. From the click on Convert to the result sentence, decoding included.
function clickToResult(page) {
  return page.evaluate(
    () =>
      new Promise((done) => {
        const result = document.getElementById('fileResult');
        const start = performance.now();
        const observer = new MutationObserver(() => {
          if (result.hidden) return;
          observer.disconnect();
          done({ ms: performance.now() - start, text: result.textContent });
        });
        observer.observe(result, { attributes: true });
        document.getElementById('convertBtn').click();
      }),
  );
}

async function best(runs, measure) {
  let bestRun = null;
  for (let i = 0; i < runs; i++) {
    const r = await measure();
    if (!bestRun || r.ms < bestRun.ms) bestRun = r;
  }
  return bestRun;
}

// b. Click to result at both context rates: this page on every core and on one worker, and the
// page of BEFORE_ROOT when given, each in a browser of its own. The variants take turns, and the
// best time of each is kept; its memory is the browser's peak above its level with the page
// loaded and the file chosen, over all its runs, so that memory a conversion keeps counts too.
async function conversionAtRates(initScripts, html, beforeHtml) {
  const oneWorker = () => {
    Object.defineProperty(Navigator.prototype, 'hardwareConcurrency', { get: () => 1 });
  };
  const variants = [
    { label: 'this page, every core', html, scripts: [] },
    { label: 'this page, one worker', html, scripts: [oneWorker] },
    ...(beforeHtml ? [{ label: 'BEFORE_ROOT page, every core', html: beforeHtml, scripts: [] }] : []),
  ];
  const rows = [];
  for (const rate of CONTEXT_RATES) {
    const contextAtRate = `{
      const Native = window.AudioContext;
      window.AudioContext = class extends Native {
        constructor(options = {}) {
          super({ sampleRate: ${rate}, ...options });
        }
      };
    }`;
    const opened = [];
    for (const variant of variants) {
      const { browser, memory, rootPid } = await measuredBrowser();
      const { page } = await openPage(browser, { initScripts: [...initScripts, contextAtRate, ...variant.scripts] });
      await serveIndex(page, variant.html);
      await page.setInputFiles('#fileInput', AUDIO);
      const cores = await page.evaluate(() => navigator.hardwareConcurrency);
      opened.push({ variant, browser, memory, rootPid, page, cores, base: memory(), peak: 0, best: null });
    }
    try {
      for (let r = 0; r < RUNS; r++) {
        for (const o of opened) {
          const sampler = setInterval(() => {
            o.peak = Math.max(o.peak, o.memory());
          }, 25);
          const costsBefore = processCosts(o.rootPid);
          const measured = await clickToResult(o.page).finally(() => clearInterval(sampler));
          measured.costs = costsBetween(costsBefore, processCosts(o.rootPid));
          if (!o.best || measured.ms < o.best.ms) o.best = measured;
        }
      }
      for (const o of opened) rows.push({ rate, label: o.variant.label, cores: o.cores, extraBytes: o.peak - o.base, ...o.best });
    } finally {
      await Promise.all(opened.map((o) => o.browser.close()));
    }
  }
  return rows;
}

// The chosen file read and decoded once, kept with the settings for the runs of the conversion
// alone. What the browser spends on it (the renderer's CPU and minor faults, the browser's peak
// memory above the loaded page) is the floor under a conversion's figures: none of it is the
// page's code.
async function decodeChosenFile(page, rootPid, memory) {
  const base = memory();
  let peak = base;
  const sampler = setInterval(() => {
    peak = Math.max(peak, memory());
  }, 10);
  const costsBefore = processCosts(rootPid);
  const decoded = await page
    .evaluate(async () => {
      const context = new AudioContext();
      const start = performance.now();
      const bytes = await document.getElementById('fileInput').files[0].arrayBuffer();
      const readMs = performance.now() - start;
      window.benchBuffer = await context.decodeAudioData(bytes);
      const decodeMs = performance.now() - start - readMs;
      context.close();
      window.benchSettings = window.wasmFace.readSettings();
      return { readMs, decodeMs, frames: window.benchBuffer.length, rate: window.benchBuffer.sampleRate };
    })
    .finally(() => clearInterval(sampler));
  const renderer = costsBetween(costsBefore, processCosts(rootPid)).find((c) => c.kind === 'renderer');
  return { ...decoded, renderer, extraBytes: peak - base };
}

// b. the conversion alone with each detector, on the decoded file.
async function offlineParts(page, runs) {
  return page.evaluate(async (runs) => {
    const buffer = window.benchBuffer;
    const settings = window.benchSettings;
    const out = {};
    let start;
    for (const face of ['wasmFace', 'plainFace']) {
      let ms = Infinity;
      let events;
      for (let i = 0; i < (face === 'wasmFace' ? runs : 1); i++) {
        start = performance.now();
        ({ events } = await window[face].convertBuffer(buffer, settings));
        ms = Math.min(ms, performance.now() - start);
      }
      out[face] = { ms, events };
    }
    const a = out.wasmFace.events;
    const b = out.plainFace.events;
    out.identical = a.length === b.length && a.every((e, i) => JSON.stringify(e) === JSON.stringify(b[i]));
    out.notes = a.filter((e) => e.type === 'on').length;
    delete out.wasmFace.events;
    delete out.plainFace.events;
    return out;
  }, runs);
}

// Each of the page's workers reports how long it was busy: from a stretch's arrival to the answer
// it posts, on its own clock. The wrapper runs the page's worker script unchanged.
const timedWorkers = () => {
  const Native = window.Worker;
  window.workerBusy = [];
  window.Worker = class extends Native {
    constructor(url, options) {
      const wrapper = `
        let handler = null;
        let started = 0;
        const post = self.postMessage.bind(self);
        self.postMessage = (data, transfer) => post({ ...data, busyMs: performance.now() - started }, transfer);
        Object.defineProperty(self, 'onmessage', { set: (h) => { handler = h; }, get: () => handler });
        self.addEventListener('message', (event) => {
          started = performance.now();
          handler(event);
        });
        importScripts(${JSON.stringify(String(url))});`;
      super(URL.createObjectURL(new Blob([wrapper], { type: 'text/javascript' })), options);
      const busy = { ms: 0, stretches: 0 };
      window.workerBusy.push(busy);
      this.addEventListener('message', ({ data }) => {
        busy.ms += data.busyMs;
        busy.stretches++;
      });
    }
  };
};

// d. One run of the conversion alone on the decoded file, with the worker threads' CPU time.
async function offlineRun(page, rootPid, face, workers) {
  const stopWatch = watchThreads(rootPid, ({ name }) => name.startsWith('DedicatedWorker'));
  const run = await page.evaluate(
    async ({ face, workers }) => {
      for (const busy of window.workerBusy) Object.assign(busy, { ms: 0, stretches: 0 });
      const start = performance.now();
      const { events, integerPathHops } = await window[face].convertBuffer(
        window.benchBuffer,
        window.benchSettings,
        null,
        workers,
      );
      const ms = performance.now() - start;
      const busy = window.workerBusy.filter((b) => b.stretches > 0).map((b) => b.ms);
      return { ms, events: JSON.stringify(events), integerPathHops, busy };
    },
    { face, workers },
  );
  const threads = stopWatch();
  return { ...run, cpu: threads.reduce((sum, t) => sum + t.user + t.system, 0), threads: threads.length };
}

// d. Both worker counts, with this page's code and BEFORE_ROOT's, taken in turn; the best run of
// each by wall time.
async function workerScaling(page, rootPid, runs) {
  const variants = [];
  for (const [label, face] of [['this page', 'wasmFace'], ...(BEFORE_ROOT ? [['BEFORE_ROOT', 'beforeFace']] : [])]) {
    for (const workers of [1, 2]) variants.push({ label, face, workers, best: null, events: new Set() });
  }
  for (let r = 0; r < runs; r++) {
    for (const v of variants) {
      const measured = await offlineRun(page, rootPid, v.face, v.workers);
      v.events.add(measured.events);
      if (!v.best || measured.ms < v.best.ms) v.best = measured;
    }
  }
  return variants;
}

// d. The page's decoded mono mix, brought over to Node in pieces.
async function decodedMono(page) {
  const frames = await page.evaluate(() => {
    const buffer = window.benchBuffer;
    const channels = Array.from({ length: buffer.numberOfChannels }, (_, c) => buffer.getChannelData(c));
    window.benchMono = window.wasmFace.downmix(channels);
    return window.benchMono.length;
  });
  const mono = new Float32Array(frames);
  const piece = 1 << 21;
  for (let at = 0; at < frames; at += piece) {
    const base64 = await page.evaluate(
      ({ at, piece }) => {
        const part = window.benchMono.subarray(at, at + piece);
        const bytes = new Uint8Array(part.buffer, part.byteOffset, part.byteLength);
        let text = '';
        for (let i = 0; i < bytes.length; i += 32768) text += String.fromCharCode(...bytes.subarray(i, i + 32768));
        return btoa(text);
      },
      { at, piece },
    );
    const bytes = Buffer.from(base64, 'base64');
    mono.set(new Float32Array(bytes.buffer, bytes.byteOffset, bytes.length / 4), at);
  }
  return mono;
}

// d. The same stretches as the page's workers analyse, each through a freshly prepared detector of
// the same wasm, on Node's one thread.
function nodeReplay(wasmFile, mono, sampleRate, runs) {
  const instance = new WebAssembly.Instance(new WebAssembly.Module(readFileSync(wasmFile)), {});
  instance.exports._initialize();
  const engine = instance.exports;
  const detector = engine.detector_create();
  engine.detector_prepare(detector, sampleRate, 60);
  const { stretches } = chunkStretches(mono.length, engine.detector_window_size(detector), engine.detector_hop_size(detector));
  const maxBlock = engine.detector_max_block();
  let best = null;
  for (let r = 0; r < runs; r++) {
    let hops = 0;
    const cpuBefore = process.cpuUsage();
    const start = performance.now();
    for (const { start: stretchStart, end } of stretches) {
      engine.detector_prepare(detector, sampleRate, 60);
      for (let at = stretchStart; at < end; at += maxBlock) {
        const piece = mono.subarray(at, Math.min(at + maxBlock, end));
        new Float32Array(engine.memory.buffer, engine.detector_input(detector), piece.length).set(piece);
        hops += engine.detector_push(detector, piece.length);
      }
    }
    const ms = performance.now() - start;
    const cpu = process.cpuUsage(cpuBefore);
    const measured = { hops, ms, cpu: (cpu.user + cpu.system) / 1e6, stretches };
    if (!best || measured.ms < best.ms) best = measured;
  }
  engine.detector_destroy(detector);
  return best;
}

// d. The same stretches through the worker's own code (prepare, then pushForRecords) on the page's
// thread: beside the workers it shows what running in a worker costs, beside Node what Chromium's
// build of V8 does with the same wasm.
async function pageThreadReplay(page, rootPid, sampleRate, stretches, runs) {
  let best = null;
  for (let r = 0; r < runs; r++) {
    const stopWatch = watchThreads(rootPid, ({ kind, main }) => kind === 'renderer' && main);
    const run = await page.evaluate(
      ({ sampleRate, stretches }) => {
        const detector = new window.wasmFace.PitchDetector();
        let hops = 0;
        const start = performance.now();
        for (const { start: stretchStart, end } of stretches) {
          detector.prepare(sampleRate);
          hops += detector.pushForRecords(window.benchMono.subarray(stretchStart, end)).length / window.wasmFace.HOP_FIELDS;
        }
        return { hops, ms: performance.now() - start };
      },
      { sampleRate, stretches },
    );
    const cpu = stopWatch().reduce((sum, t) => sum + t.user + t.system, 0);
    if (!best || run.ms < best.ms) best = { ...run, cpu };
  }
  return best;
}

// c. The live block's work for 2048-sample blocks of noise at 48 kHz, block by block: the detector,
// the tracker and the readout, as the live worker runs them.
async function liveBlockCost(page, face, blocks) {
  return page.evaluate(
    async ({ face, blocks }) => {
      const { PitchDetector, NoteTracker, readSettings, readoutOf, sendNoteOn, sendNoteOff } = window[face];
      const rate = 48000;
      const detector = new PitchDetector();
      detector.prepare(rate);
      const tracker = new NoteTracker();
      tracker.setSettings(readSettings());
      let seed = 1;
      const block = new Float32Array(2048);
      const refill = () => {
        for (let i = 0; i < block.length; i++) {
          seed = (seed * 1103515245 + 12345) % 2147483648;
          block[i] = 0.4 * ((seed / 2147483648) * 2 - 1);
        }
      };
      const times = [];
      for (let b = -50; b < blocks; b++) {
        refill();
        const start = performance.now();
        tracker.setSettings(readSettings());
        detector.pushSamples(block, (hop) => {
          tracker.processHop(hop, sendNoteOn, sendNoteOff);
          readoutOf(hop, hop.rms);
        });
        const ms = performance.now() - start;
        if (b >= 0) times.push(ms);
        // Leave the page its turn, as the audio system's callbacks do.
        if (b % 50 === 0) await new Promise((r) => setTimeout(r, 0));
      }
      times.sort((x, y) => x - y);
      const at = (q) => times[Math.min(times.length - 1, Math.floor(q * times.length))];
      let tick = Infinity;
      for (let i = 0, last = performance.now(); i < 100000; i++) {
        const now = performance.now();
        if (now > last) tick = Math.min(tick, now - last);
        last = now;
      }
      return { median: at(0.5), p99: at(0.99), max: times[times.length - 1], tick, isolated: crossOriginIsolated };
    },
    { face, blocks },
  );
}

const fmt = (value, digits = 2) => value.toFixed(digits);
const giga = (value) => `${fmt(value / 1e9)} G/s`;

function printThroughput(wasmA, plainA, nativeA) {
  console.log('\na. Detector throughput, 10 s of noise at 44.1 kHz (every lag: 1023 x 1024 per hop)');
  console.log(`   hops per run: ${wasmA.hops} (pitched: wasm ${wasmA.pitched}, plain ${plainA.pitched})`);
  console.log('   detector                      squared differences   x plain JS   x wasm');
  console.log(`   wasm in Chromium              ${giga(wasmA.perSecond).padStart(12)}        ${fmt(wasmA.perSecond / plainA.perSecond).padStart(8)}   ${fmt(1).padStart(6)}`);
  console.log(`   plain JS in Chromium          ${giga(plainA.perSecond).padStart(12)}        ${fmt(1).padStart(8)}   ${fmt(plainA.perSecond / wasmA.perSecond).padStart(6)}`);
  console.log(`   native (mivo_detector_bench)  ${giga(nativeA).padStart(12)}        ${fmt(nativeA / plainA.perSecond).padStart(8)}   ${fmt(nativeA / wasmA.perSecond).padStart(6)}`);
}

// The decoded audio's size in bytes: the bench's files are mono.
const decodedBytesOf = (frames) => frames * 4;

function printDecodeAlone({ readMs, decodeMs, renderer, extraBytes, frames }) {
  const decodedBytes = decodedBytesOf(frames);
  console.log(`reading and decoding it alone, the browser's work before any of the page's: read ${fmt(readMs / 1000)} s, decode ${fmt(decodeMs / 1000)} s;`);
  console.log(`   the renderer ${fmt(renderer.user)} s user, ${fmt(renderer.system)} s system, ${renderer.minorFaults} minor faults (${fmt(renderer.minorFaults / (decodedBytes / 4096))}x the audio's pages);`);
  console.log(`   the browser's peak memory above the loaded page ${fmt(extraBytes / decodedBytes)}x the decoded audio`);
}

// decoded: { frames, rate } of the file as the page decodes it.
function printConversionAtRates(atRates, decoded, speed) {
  const decodedBytes = decodedBytesOf(decoded.frames);
  const pages = (rate) => (decodedBytes * rate) / decoded.rate / 4096;
  console.log(`\nb. Click to result at both context rates, best of ${RUNS} taken in turn; memory: the browser's peak`);
  console.log(`   above its level with the page loaded, over all runs, against the decoded audio (${fmt(decodedBytes / 2 ** 20, 0)} MiB at 44.1 kHz)`);
  console.log('   context   page                          workers   time                x one worker   peak memory    result');
  for (const r of atRates) {
    const one = atRates.find((o) => o.rate === r.rate && o.label === 'this page, one worker');
    const workers = { 'this page, one worker': '1' }[r.label] ?? String(r.cores);
    const memory = `${fmt(r.extraBytes / (pages(r.rate) * 4096))}x`;
    console.log(`   ${`${r.rate / 1000} kHz`.padEnd(10)}${r.label.padEnd(30)}${workers.padStart(7)}   ${`${fmt(r.ms / 1000)} s = ${speed(r.ms)}`.padEnd(20)}${`${fmt(one.ms / r.ms)}x`.padStart(12)}   ${memory.padStart(11)}    "${r.text}"`);
  }
  console.log('\n   CPU time and minor page faults of those best runs, by process (faults also against the decoded');
  console.log("   audio's pages at the context's rate)");
  console.log('   context   page                          process               user s   system s   minor faults   x audio pages');
  for (const r of atRates) {
    for (const c of r.costs.filter((cost) => cost.user + cost.system >= 0.01 || cost.minorFaults >= 1000)) {
      const faults = `${c.minorFaults}`.padStart(12);
      console.log(`   ${`${r.rate / 1000} kHz`.padEnd(10)}${r.label.padEnd(30)}${c.kind.padEnd(20)}${fmt(c.user).padStart(8)}${fmt(c.system).padStart(11)}   ${faults}   ${fmt(c.minorFaults / pages(r.rate)).padStart(13)}`);
    }
  }
}

function printBesidePlain(wasmB, plainB, parts, decoded, speed) {
  console.log(`\np. Converting ${basename(AUDIO)} beside the plain detector`);
  console.log(`   result: "${wasmB.text}"  plain page: "${plainB.text}"`);
  console.log(`   plain detector gives the same events: ${parts.identical ? 'yes' : 'NO'} (${parts.notes} notes)`);
  console.log('   measured                                wasm                 plain JS             wasm / plain');
  const row = (label, w, p) =>
    console.log(`   ${label.padEnd(40)}${`${fmt(w / 1000)} s = ${speed(w)}`.padEnd(21)}${`${fmt(p / 1000)} s = ${speed(p)}`.padEnd(21)}${fmt(p / w)}x`);
  row('click to result sentence (decoding in)', wasmB.ms, plainB.ms);
  row('the conversion alone', parts.wasmFace.ms, parts.plainFace.ms);
  console.log(`   decodeAudioData alone: ${fmt(decoded.decodeMs / 1000)} s`);
}

function printLiveBlocks(wasmC, plainC) {
  const blockMs = (2048 / 48000) * 1000;
  const pct = (ms) => `${fmt((ms / blockMs) * 100)} %`;
  console.log(`\nc. Live block callback at 48 kHz, 2048-sample blocks of noise (block = ${fmt(blockMs)} ms)`);
  console.log(`   timer step ${fmt(wasmC.tick * 1000, 1)} us, cross-origin isolated: ${wasmC.isolated}`);
  console.log('   detector     blocks   median ms  (% of block)   99th pct ms  (% of block)   max ms');
  for (const [label, r, n] of [['wasm', wasmC, BLOCKS], ['plain JS', plainC, Math.min(BLOCKS, 500)]]) {
    console.log(`   ${label.padEnd(12)} ${String(n).padStart(6)}   ${fmt(r.median, 3).padStart(9)}  (${pct(r.median).padStart(8)})   ${fmt(r.p99, 3).padStart(11)}  (${pct(r.p99).padStart(8)})   ${fmt(r.max, 3)}`);
  }
}

function printWorkerScaling(variants, node, beforeNode, pageThread, speed) {
  const hops = node.hops;
  const us = (seconds) => `${fmt((seconds / hops) * 1e6, 1)} us`;
  console.log(`\nd. the conversion alone on the decoded file (${hops} hops), with one worker and with two, best of`);
  console.log(`   ${RUNS} by wall time, taken in turn. Busy: from a stretch's arrival in a worker to its answer, on the`);
  console.log("   worker's clock; CPU: the worker threads' user and system time, from /proc.");
  console.log('   code          workers   time                x one worker   busy per worker, s   busy per hop   CPU per hop   integer-path hops');
  for (const v of variants) {
    const one = variants.find((o) => o.label === v.label && o.workers === 1);
    const busy = v.best.busy.map((ms) => fmt(ms / 1000)).join(' + ');
    const busySum = v.best.busy.reduce((sum, ms) => sum + ms, 0) / 1000;
    console.log(`   ${v.label.padEnd(14)}${String(v.workers).padStart(7)}   ${`${fmt(v.best.ms / 1000)} s = ${speed(v.best.ms)}`.padEnd(20)}${`${fmt(one.best.ms / v.best.ms)}x`.padStart(12)}   ${busy.padEnd(21)}${us(busySum).padStart(12)}${us(v.best.cpu).padStart(14)}   ${v.best.integerPathHops ?? '-'} of ${hops}`);
  }
  for (const [label, n] of [['this page', node], ...(beforeNode ? [['BEFORE_ROOT', beforeNode]] : [])]) {
    console.log(`   ${label}'s wasm in Node, one thread, the same stretches: ${us(n.ms / 1000)} wall, ${us(n.cpu)} CPU per hop`);
  }
  console.log(`   the worker's code on the page thread, the same stretches: ${us(pageThread.ms / 1000)} wall, ${us(pageThread.cpu)} CPU per hop`);
  const one = variants.find((v) => v.label === 'this page' && v.workers === 1).best;
  console.log(`   one worker against Node, per hop: busy ${fmt(one.busy[0] / 1000 / (node.ms / 1000))}x Node's wall, CPU ${fmt(one.cpu / node.cpu)}x Node's CPU`);
  console.log(`     of which the worker against the page thread: CPU ${fmt(one.cpu / pageThread.cpu)}x; the page thread against Node: CPU ${fmt(pageThread.cpu / node.cpu)}x`);
  const same = variants.every((v) => v.events.size === 1 && [...v.events][0] === [...variants[0].events][0]);
  console.log(`   the same events at every worker count and run${BEFORE_ROOT ? ', before and after' : ''}: ${same ? 'yes' : 'NO'}`);
}

async function main() {
  if (!process.env.AUDIO && !existsSync(AUDIO)) {
    console.log('making the benchmark audio (bash bench/make_test_audio.sh build/bench-audio) ...');
    await run('bash', [join(root, 'bench/make_test_audio.sh'), join(root, 'build/bench-audio')]);
  }
  const [wasmFace, plainFace, plainHtml, realHtml, beforeHtml, beforeScript] = await Promise.all([
    benchFace(false),
    benchFace(true),
    plainPage(),
    readFile(join(DIST, 'index.html'), 'utf8'),
    BEFORE_ROOT ? readFile(join(BEFORE_ROOT, 'build/dist/index.html'), 'utf8') : null,
    BEFORE_ROOT ? beforeFace() : null,
  ]);
  const loadBefore = loadavg()[0];
  const { browser, memory, rootPid } = await measuredBrowser();
  const version = browser.version();
  try {
    const { page } = await openPage(browser, { initScripts: [pendingMidi, timedWorkers] });
    // Cross-origin isolation gives performance.now() its fine resolution, which per-block times need.
    await serveIndex(page, realHtml, {
      'Cross-Origin-Opener-Policy': 'same-origin',
      'Cross-Origin-Embedder-Policy': 'require-corp',
    });
    for (const script of [wasmFace, plainFace, beforeScript].filter(Boolean)) await page.addScriptTag({ content: script });
    await page.setInputFiles('#fileInput', AUDIO);
    const decoded = await decodeChosenFile(page, rootPid, memory);
    const speed = (ms) => `${fmt(decoded.frames / decoded.rate / (ms / 1000), 1)}x`;
    const load = `load average ${fmt(loadBefore)} at the start`;
    console.log(`Chromium ${version}, ${cpus().length} x ${cpus()[0].model}, ${load}`);
    console.log(`${basename(AUDIO)}: ${decoded.frames} frames at ${decoded.rate} Hz as the page decodes it (${fmt(decoded.frames / decoded.rate, 1)} s)`);
    printDecodeAlone(decoded);

    if (PARTS.includes('a')) {
      console.error('a. detector throughput ...');
      const wasmA = await detectorThroughput(page, 'wasmFace');
      const plainA = await detectorThroughput(page, 'plainFace');
      printThroughput(wasmA, plainA, await nativeThroughput());
    }
    if (PARTS.includes('b')) {
      console.error('b. conversion of the 10-minute file at both context rates ...');
      printConversionAtRates(await conversionAtRates([pendingMidi], realHtml, beforeHtml), decoded, speed);
    }
    if (PARTS.includes('p')) {
      console.error('p. beside the plain detector (the plain runs take a while) ...');
      const wasmB = await best(RUNS, () => clickToResult(page));
      const parts = await offlineParts(page, RUNS);
      const plain = await openPage(browser, { initScripts: [pendingMidi] });
      await serveIndex(plain.page, plainHtml);
      await plain.page.setInputFiles('#fileInput', AUDIO);
      const plainB = await clickToResult(plain.page);
      await plain.context.close();
      printBesidePlain(wasmB, plainB, parts, decoded, speed);
    }
    if (PARTS.includes('c')) {
      console.error('c. live block cost ...');
      const wasmC = await liveBlockCost(page, 'wasmFace', BLOCKS);
      printLiveBlocks(wasmC, await liveBlockCost(page, 'plainFace', Math.min(BLOCKS, 500)));
    }
    if (PARTS.includes('d')) {
      console.error('d. the conversion alone on workers, and the same wasm in Node ...');
      const variants = await workerScaling(page, rootPid, RUNS);
      const mono = await decodedMono(page);
      const node = nodeReplay(join(BUILD, 'wasm/mivo_engine.wasm'), mono, decoded.rate, RUNS);
      const beforeNode = BEFORE_ROOT ? nodeReplay(join(BEFORE_ROOT, 'build/wasm/mivo_engine.wasm'), mono, decoded.rate, RUNS) : null;
      const pageThread = await pageThreadReplay(page, rootPid, decoded.rate, node.stretches, RUNS);
      printWorkerScaling(variants, node, beforeNode, pageThread, speed);
    }
    console.log(`\nload average ${fmt(loadavg()[0])} at the end`);
  } finally {
    await browser.close();
  }
}

await main();

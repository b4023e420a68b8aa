// Onset to note-on in the real page, in headless Chromium: how long after a tone begins its
// note-on leaves for the MIDI port, for each capture path (the track's own frames, the audio
// worklet with a block per hop or per render quantum, the script-processing node) and each lowest
// note, at 44.1 and 48 kHz, with "Clean Up Notes" off and on side by side, in one run; the page
// thread's CPU per second of listening for each; the same onsets through the engine offline (the
// tracker, or the clean-up's live rules), whose own delay is the floor; and, with a synthetic
// source, the live latency again while a file converts on the workers.
//
// Usage: node bench/live_latency.mjs          (after cmake --build build)
// Environment: MIVO_BUILD, MIVO_DIST (as for the browser tests), ONSETS (per row; default 24),
// ROUNDS (in which the rows take turns; default 4), SOURCE=sink|stream|context (default sink),
// RATES (default 44100,48000), PATHS (the captures to run, default track,hop,quantum,script),
// CLEAN (the switch's positions to run, default off,on),
// BASELINE_DIST (another build's dist folder: every row runs on both pages, taking turns, and is
// printed twice, "before" for that build and "after" for this one).
//
// The page CPU is the page thread's, from the DevTools metrics; the worker CPU that of the page's
// dedicated workers (the live detector's), from /proc. Beside the rows, each build's page thread
// with no tone: the page open and not listening, and listening to silence. With SOURCE=sink, each
// build also records eight notes of 0.4 s, 0.4 s apart, while the page thread is held busy for
// 3 s from the first note-on: how many reached the port, how many the recording holds, and how
// long the recording says it is against the time it ran.
//
// SOURCE=sink, through a real sound stack: a private PulseAudio (tests/browser/sound_server.js)
// at the row's rate, whose null sink's monitor is the microphone, and Chromium's own capture with
// no fake device. A second audio context of the page plays the tone into the sink; its onset on
// the page's clock (performance.now) comes from that context's getOutputTimestamp().
//
// SOURCE=stream: the microphone is a second audio context: an oscillator behind a gain, feeding a
// MediaStreamAudioDestinationNode whose stream the page gets from getUserMedia. The gain switches
// the tone on at a chosen time on that context's clock, sample-exact, at a random phase of the
// page's hops. The onset's moment on the page's clock is that time plus the offset between the
// two clocks, the smallest offset seen while polling both in the silence before (the audio clock
// advances in bursts; just after a burst the two agree best). With SOURCE=context the oscillator
// plays inside the page's own context instead, in place of the microphone's source node: the
// passage of the stream from one context to the other (which a real microphone's capture has too)
// drops out, and what remains is what the page adds. The note-on is stamped where the port's send
// is called.
//
// The engine's own delay: the same tone after silence, with its onset at 32 phases across a hop,
// through the page's engine in blocks; the delay runs from the onset to the end of the hop that
// decides the note-on. The page's added buffering ("added") is the median onset to note-on less
// the median of these. Headless Chromium makes its contexts at the output's rate; the row's rate
// is given to the constructor by an init script.
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import { cpus, loadavg, tmpdir } from 'node:os';
import { join } from 'node:path';
import { installEngine } from '../tests/browser/engine_in_page.js';
import { DIST, ORIGIN, launchBrowser, openPage } from '../tests/browser/harness.js';
import { watchThreads } from './chromium_processes.mjs';
import { browserWithRoot } from './measured_browser.mjs';
import { fakeMidiScript } from '../tests/browser/live_fixtures.js';
import { startSoundServer } from '../tests/browser/sound_server.js';
import { testMelody, writeFloatWav } from '../tests/browser/wav.js';

const ONSETS = Number(process.env.ONSETS ?? 24);
const ROUNDS = Number(process.env.ROUNDS ?? 4);
const SOURCE = process.env.SOURCE ?? 'sink';
const RATES = (process.env.RATES ?? '44100,48000').split(',').map(Number);
const LOWEST_NOTES = [60, 100, 200, 400];
const AMPLITUDE = 0.4;
const CAPTURES = {
  track: "the track's frames",
  hop: 'audio worklet, a block per hop',
  quantum: 'audio worklet, a block per quantum',
  script: 'script-processing node, blocks of 2048',
};
const PATHS = (process.env.PATHS ?? Object.keys(CAPTURES).join(',')).split(',');
const CLEAN = (process.env.CLEAN ?? 'off,on').split(',').map((position) => position === 'on');
const BUILDS = process.env.BASELINE_DIST
  ? [
      { name: 'before', dist: process.env.BASELINE_DIST },
      { name: 'after', dist: DIST },
    ]
  : [{ name: '', dist: DIST }];
// The rows of a rate: every capture at the default lowest note, and the track's frames and the
// worklet at the others, each with the switch in each position.
const ROWS = [
  ...Object.keys(CAPTURES).map((capture) => ({ capture, lowest: 60 })),
  ...LOWEST_NOTES.slice(1).flatMap((lowest) => ['track', 'hop'].map((capture) => ({ capture, lowest }))),
]
  .filter(({ capture }) => PATHS.includes(capture))
  .flatMap((row) => CLEAN.map((clean) => ({ ...row, clean })));

// Runs in the page before its own scripts: the context's rate, the capture asked for, the
// microphone replaced by the tone, and every MIDI message stamped with the page's clock.
function benchSetup({ rate, capture, source, amplitude }) {
  const Base = window.AudioContext;
  window.AudioContext = class extends Base {
    constructor(options = {}) {
      super({ sampleRate: rate, ...options });
    }
  };
  if (capture !== 'track') delete window.MediaStreamTrackProcessor;
  if (capture === 'script') delete BaseAudioContext.prototype.audioWorklet;
  if (capture === 'quantum') {
    const Worklet = window.AudioWorkletNode;
    window.AudioWorkletNode = class extends Worklet {
      constructor(context, name, options) {
        super(context, name, { ...options, processorOptions: { blockLength: 128 } });
      }
    };
  }
  const tone = (context) => {
    const oscillator = context.createOscillator();
    oscillator.frequency.value = 440;
    const gain = context.createGain();
    gain.gain.value = 0;
    oscillator.connect(gain);
    oscillator.start();
    window.bench.tone = { context, gain };
    return gain;
  };
  window.bench = { tone: null, source };
  // Through the sound server the player is a context of its own, whose output is the sink; it
  // starts once the page listens (the bench calls bench.play()).
  window.bench.play = () => tone(new Base({ sampleRate: rate })).connect(window.bench.tone.context.destination);
  if (source !== 'sink') MediaDevices.prototype.getUserMedia = async () => {
    if (source === 'context') return new MediaStream();
    const generator = new Base({ sampleRate: rate });
    const destination = generator.createMediaStreamDestination();
    destination.channelCount = 1;
    tone(generator).connect(destination);
    return destination.stream;
  };
  if (source === 'context') {
    Base.prototype.createMediaStreamSource = function () {
      return tone(this);
    };
  }
  window.bench.amplitude = amplitude;
  const sent = window.fakeMidi.sent;
  const push = sent.push.bind(sent);
  sent.push = (...messages) => push(...messages.map((message) => ({ ...message, at: performance.now() })));
}

// In the page: `count` onsets, each after a rest long enough for the note-off, keeping a file
// converting meanwhile when `converting`. Returns the onset-to-note-on times in ms.
function measureOnsets({ count, hopMs, converting }) {
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  const { context, gain } = window.bench.tone;
  const sent = window.fakeMidi.sent;
  const isOn = (m) => (m.bytes[0] & 0xf0) === 0x90;
  const keepConverting = () => {
    const button = document.getElementById('convertBtn');
    if (converting && !button.disabled) button.click();
  };
  // The page clock less the audio clock. Through the sound server, the player's output timestamp
  // says when the sample now at the output reached it: the median over `ms`, polled about every
  // millisecond, since a loaded machine delays single readings. Otherwise the smallest difference
  // seen over `ms`.
  const clockOffset = async (ms) => {
    if (window.bench.source === 'sink') {
      const offsets = [];
      for (const end = performance.now() + ms; performance.now() < end; await sleep(1)) {
        const { contextTime, performanceTime } = context.getOutputTimestamp();
        if (contextTime > 0) offsets.push(performanceTime - contextTime * 1000);
      }
      return offsets.sort((x, y) => x - y)[offsets.length >> 1];
    }
    let offset = Infinity;
    for (const end = performance.now() + ms; performance.now() < end; ) {
      offset = Math.min(offset, performance.now() - context.currentTime * 1000);
      await sleep(1);
      keepConverting();
    }
    return offset;
  };
  const waitFor = async (condition, ms = 5000) => {
    for (const end = performance.now() + ms; performance.now() < end; await sleep(1)) {
      keepConverting();
      if (condition()) return true;
    }
    return false;
  };
  return (async () => {
    const latencies = [];
    while (latencies.length < count) {
      const offset = await clockOffset(300 + Math.random() * 200);
      const from = sent.length;
      const onset = context.currentTime + 0.03 + Math.random() * (hopMs / 1000);
      gain.gain.setValueAtTime(window.bench.amplitude, onset);
      gain.gain.setValueAtTime(0, onset + 0.3);
      const heard = await waitFor(() => sent.slice(from).some(isOn));
      if (heard) latencies.push(sent.slice(from).find(isOn).at - (onset * 1000 + offset));
      await waitFor(() => sent.length > from && !isOn(sent.at(-1)) && context.currentTime > onset + 0.35);
    }
    return latencies;
  })();
}

// The page thread's and the renderer's CPU per second of listening to a tone that comes and goes
// (with `tone`; else to silence, or not listening at all), over `seconds`, with nothing else running
// in the page.
async function cpuPerSecond(page, cdp, seconds, rootPid, { tone = true } = {}) {
  if (tone) {
    await page.evaluate((s) => {
      const { context, gain } = window.bench.tone;
      for (let t = 0.05; t < s; t += 0.6) {
        gain.gain.setValueAtTime(window.bench.amplitude, context.currentTime + t);
        gain.gain.setValueAtTime(0, context.currentTime + t + 0.3);
      }
    }, seconds + 1);
  }
  const metrics = async () => Object.fromEntries((await cdp.send('Performance.getMetrics')).metrics.map((m) => [m.name, m.value]));
  const stopWatch = watchThreads(rootPid, ({ name, kind }) => kind === 'renderer' && name.startsWith('DedicatedWorker'));
  const before = await metrics();
  await page.waitForTimeout(seconds * 1000);
  const after = await metrics();
  const workers = stopWatch();
  const wall = after.Timestamp - before.Timestamp;
  return {
    thread: ((after.ThreadTime - before.ThreadTime) / wall) * 1000,
    workers: (workers.reduce((sum, { user, system }) => sum + user + system, 0) / wall) * 1000,
    process: ((after.ProcessTime - before.ProcessTime) / wall) * 1000,
  };
}

// The engine's own delay, in ms, at `rate` and `lowest`: onset to the end of the deciding hop, 32
// phases; with `clean`, to the end of the 16 samples that hold the live rules' deciding reading.
function engineDelays([rate, lowest, clean]) {
  const { PitchDetector, NoteTracker, LiveCleanTracker, settingsFromControls } = window.mivoEngine;
  const settings = settingsFromControls(0.5, -40, 0, 1, false, 100);
  const delays = [];
  for (let phase = 0; phase < 32; phase++) {
    const detector = new PitchDetector();
    detector.prepare(rate, lowest);
    const onset = rate + Math.round((phase * detector.hopSize) / 32);
    const samples = new Float32Array(onset + Math.round(rate * 0.5));
    const start = phase * 2.39996; // the tone's phase at its onset, as a running oscillator's
    for (let i = onset; i < samples.length; i++) samples[i] = 0.4 * Math.sin(start + (2 * Math.PI * 440 * (i - onset)) / rate);
    let noteOn = null;
    if (clean) {
      const rules = new LiveCleanTracker();
      rules.setSettings(settings);
      rules.prepare(rate, lowest);
      for (let at = 0; at < samples.length && noteOn === null; at += 16) {
        const { messages } = rules.push(samples.subarray(at, at + 16));
        for (let m = 0; m < messages.length; m += 3) if (messages[m] === 0) noteOn ??= at + 15;
      }
    } else {
      const tracker = new NoteTracker();
      tracker.setSettings(settings);
      for (let at = 0; at < samples.length && noteOn === null; at += 2048) {
        detector.pushSamples(samples.subarray(at, at + 2048), (hop, index) =>
          tracker.processHop(hop, () => (noteOn ??= at + index), () => {}),
        );
      }
    }
    delays.push(((noteOn + 1 - onset) / rate) * 1000);
  }
  return delays;
}

const quantile = (values, q) => {
  const sorted = [...values].sort((a, b) => a - b);
  const at = (sorted.length - 1) * q;
  const low = Math.floor(at);
  return sorted[low] + (sorted[Math.min(low + 1, sorted.length - 1)] - sorted[low]) * (at - low);
};
const ms = (value) => value.toFixed(1).padStart(6);

// The detector's hop at `rate` for `lowest`, in ms: the window holds the lowest period twice.
function hopMs(rate, lowest) {
  let window = 1;
  while (window < 2 * Math.ceil(rate / lowest)) window *= 2;
  return (window / 4 / rate) * 1000;
}

// The page of `dist` with the fake ports and the bench's set-up, served as the harness serves it.
async function openBuildPage(browser, dist, initScripts) {
  if (dist === DIST) return openPage(browser, { initScripts });
  const context = await browser.newContext({ viewport: { width: 480, height: 820 }, acceptDownloads: true });
  await context.route('**/*', async (route) => {
    const url = route.request().url();
    if (!url.startsWith(`${ORIGIN}/`)) return route.abort('internetdisconnected');
    const name = new URL(url).pathname === '/manifest.json' ? 'manifest.json' : 'index.html';
    const contentType = name === 'index.html' ? 'text/html; charset=utf-8' : 'application/json';
    return route.fulfill({ status: 200, body: await readFile(join(dist, name)), contentType });
  });
  for (const script of initScripts) await context.addInitScript(script);
  const page = await context.newPage();
  await page.goto(`${ORIGIN}/index.html`, { waitUntil: 'load' });
  return { page, context };
}

// The page, listening unless `listen` is false.
async function listeningPage(browser, build, setup, wav, { listen = true } = {}) {
  const { page, context } = await openBuildPage(browser, build.dist, [
    fakeMidiScript({ mode: 'grant', ports: [['p1', 'Port 1']] }),
    { content: `(${benchSetup})(${JSON.stringify(setup)})` },
  ]);
  await page.selectOption('#midiOutputSelect', 'p1');
  await page.selectOption('#lowestNote', String(setup.lowest));
  if (setup.clean) await page.locator('#cleanNotes + .switch-track').click();
  if (wav) await page.setInputFiles('#fileInput', wav);
  if (!listen) return { page, context };
  await page.click('#toggleMicBtn');
  await page.waitForFunction(() => document.getElementById('statusText').textContent.startsWith('Listening at'));
  if (setup.source === 'sink') await page.evaluate(() => window.bench.play());
  return { page, context };
}

// In the page, listening: records eight notes of 0.4 s, 0.4 s apart, holding the page thread busy
// for 3 s from the first note-on. Returns the note-ons sent, the recording's sentence and the
// seconds between the presses that began and ended it.
function stalledRecording({ stallMs }) {
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  const { context, gain } = window.bench.tone;
  const sent = window.fakeMidi.sent;
  const isOn = (m) => (m.bytes[0] & 0xf0) === 0x90;
  const status = () => document.getElementById('recordStatusText').textContent;
  return (async () => {
    const from = sent.length;
    document.getElementById('toggleRecordBtn').click();
    while (status() !== 'Recording...') await sleep(5);
    const startedAt = performance.now();
    const first = context.currentTime + 0.3;
    for (let k = 0; k < 8; k++) {
      gain.gain.setValueAtTime(window.bench.amplitude, first + 0.8 * k);
      gain.gain.setValueAtTime(0, first + 0.8 * k + 0.4);
    }
    while (!sent.slice(from).some(isOn)) await sleep(1);
    for (const end = performance.now() + stallMs; performance.now() < end; );
    while (context.currentTime < first + 0.8 * 8 + 0.5) await sleep(20);
    await sleep(1000);
    document.getElementById('toggleRecordBtn').click();
    return { notes: sent.slice(from).filter(isOn).length, sentence: status(), seconds: (performance.now() - startedAt) / 1000 };
  })();
}

// A browser that captures through a private sound server at `rate` (SOURCE=sink), or one whose
// microphone the page makes itself, with its root process, for what /proc tells of its threads.
async function startBrowser(rate) {
  const args = ['--autoplay-policy=no-user-gesture-required'];
  const launch = (extra, env) => browserWithRoot([...args, ...extra], { env });
  if (SOURCE !== 'sink') return { ...(await launch([], {})), stop: async () => {} };
  const server = await startSoundServer({ rate });
  const { browser, rootPid } = await launch(['--use-fake-ui-for-media-stream'], server.env);
  return {
    browser,
    rootPid,
    stop: async () => {
      await browser.close();
      await server.stop();
    },
  };
}

const dir = await mkdtemp(join(tmpdir(), 'mivo-live-latency-'));
try {
  // A file that keeps the workers busy: the test melody with noise under it, 20 s.
  const wav = join(dir, 'busy.wav');
  const melody = testMelody(44100);
  const busy = new Float32Array(44100 * 20).map((_, i) => 0.8 * melody[i % melody.length] + 0.1 * (Math.random() - 0.5));
  await writeFloatWav(wav, busy, 44100);

  const offline = await launchBrowser();
  const { page: enginePage } = await openPage(offline);
  await installEngine(enginePage);
  const floor = {};
  for (const rate of RATES) {
    for (const lowest of LOWEST_NOTES) {
      for (const clean of CLEAN) floor[`${rate} ${lowest} ${clean}`] = await enginePage.evaluate(engineDelays, [rate, lowest, clean]);
    }
  }
  await offline.close();

  console.log(`Onset to note-on of a 440 Hz tone (${ONSETS} onsets a row, in ${ROUNDS} rounds taken in turn; source: ${SOURCE}), in ms;`);
  console.log('page CPU (the page thread), worker CPU (its dedicated workers) and renderer CPU (all its threads) in ms per second of listening.');
  console.log(`Load average at the start: ${loadavg().map((l) => l.toFixed(1)).join(' ')} on ${cpus().length} cores. Compare rows of one run.\n`);
  console.log('rate   lowest  capture                                     median    p90    min    max   added   page CPU  worker CPU  renderer CPU');
  for (const rate of RATES) {
    for (const lowest of LOWEST_NOTES) {
      for (const clean of CLEAN) {
        const engine = floor[`${rate} ${lowest} ${clean}`];
        const label = `the engine's own delay, offline${clean ? ', clean' : ''}`.padEnd(43);
        console.log(`${rate}  ${String(lowest).padStart(4)}    ${label} ${ms(quantile(engine, 0.5))} ${ms(quantile(engine, 0.9))} ${ms(Math.min(...engine))} ${ms(Math.max(...engine))}`);
      }
    }
    const rows = [
      ...ROWS.map((row) => ({ ...row, converting: false })),
      ...(rate === 44100
        ? ['track', 'hop']
            .filter((capture) => PATHS.includes(capture))
            .flatMap((capture) => CLEAN.map((clean) => ({ capture, lowest: 60, clean, converting: true })))
        : []),
    ].flatMap((row) => BUILDS.map((build) => ({ ...row, build, latencies: [], cpu: [] })));
    // What the page thread spends with no tone, for each build: the page open, not listening, and
    // listening to silence. The rows' page CPU less these is what the tone's notes cost.
    const quiet = BUILDS.map((build) => ({ build, idle: [], silence: [] }));
    const { browser, rootPid, stop } = await startBrowser(rate);
    const stalls = [];
    try {
      // Rows take turns, a share of their onsets each round, so that a change in the machine's
      // load falls on all of them alike.
      for (let round = 0; round < ROUNDS; round++) {
        for (const row of rows) {
          const setup = { rate, capture: row.capture, lowest: row.lowest, clean: row.clean, source: SOURCE, amplitude: AMPLITUDE };
          const { page, context } = await listeningPage(browser, row.build, setup, row.converting && wav);
          if (!row.converting) {
            const cdp = await context.newCDPSession(page);
            await cdp.send('Performance.enable');
            row.cpu.push(await cpuPerSecond(page, cdp, 3, rootPid));
            await page.waitForTimeout(500);
          }
          const count = Math.ceil((ONSETS * (round + 1)) / ROUNDS) - row.latencies.length;
          row.latencies.push(...(await page.evaluate(measureOnsets, { count, hopMs: hopMs(rate, row.lowest), converting: row.converting })));
          await context.close();
        }
        for (const { build, idle, silence } of quiet) {
          const setup = { rate, capture: 'track', lowest: 60, source: SOURCE, amplitude: AMPLITUDE };
          for (const [listen, cpu] of [[false, idle], [true, silence]]) {
            const { page, context } = await listeningPage(browser, build, setup, null, { listen });
            const cdp = await context.newCDPSession(page);
            await cdp.send('Performance.enable');
            cpu.push((await cpuPerSecond(page, cdp, 3, rootPid, { tone: false })).thread);
            await context.close();
          }
        }
      }
      if (SOURCE === 'sink' && rate === 44100) {
        for (const build of BUILDS) {
          const setup = { rate, capture: 'track', lowest: 60, source: SOURCE, amplitude: AMPLITUDE };
          const { page, context } = await listeningPage(browser, build, setup);
          stalls.push({ build, ...(await page.evaluate(stalledRecording, { stallMs: 3000 })) });
          await context.close();
        }
      }
    } finally {
      await stop();
    }
    for (const { build, capture, lowest, clean, converting, latencies, cpu } of rows) {
      const median = quantile(latencies, 0.5);
      const label = `${build.name ? `${build.name}: ` : ''}${CAPTURES[capture]}${clean ? ', clean' : ''}${converting ? ', converting' : ''}`.padEnd(43);
      const cpuColumns = cpu.length
        ? `   ${ms(quantile(cpu.map((c) => c.thread), 0.5))}     ${ms(quantile(cpu.map((c) => c.workers), 0.5))}        ${ms(quantile(cpu.map((c) => c.process), 0.5))}`
        : '';
      console.log(
        `${rate}  ${String(lowest).padStart(4)}    ${label} ${ms(median)} ${ms(quantile(latencies, 0.9))} ${ms(Math.min(...latencies))} ${ms(Math.max(...latencies))} ${ms(median - quantile(floor[`${rate} ${lowest} ${clean}`], 0.5))}${cpuColumns}`,
      );
    }
    for (const { build, idle, silence } of quiet) {
      console.log(
        `${rate}  page CPU with no tone${build.name ? ` (${build.name})` : ''}: ${ms(quantile(idle, 0.5))} not listening, ${ms(quantile(silence, 0.5))} listening to silence`,
      );
    }
    for (const { build, notes, sentence, seconds } of stalls) {
      console.log(
        `${rate}  a 3 s stall while recording 8 notes${build.name ? ` (${build.name})` : ''}: ${notes}/8 note-ons at the port; "${sentence}" after ${seconds.toFixed(1)} s`,
      );
    }
  }
  console.log(`\nLoad average at the end: ${loadavg().map((l) => l.toFixed(1)).join(' ')}.`);
} finally {
  await rm(dir, { recursive: true, force: true });
}

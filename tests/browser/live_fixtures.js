// Shared by the live tests: tone sequences written as the fake microphone's WAV file, Chromium
// started with that microphone, pages with the fake MIDI ports, in-page waits, and a reader for
// the Standard MIDI Files that recordings produce.
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { HOP_FIELDS } from '../../page/engine/hop_record.js';
import { launchBrowser, openPage } from './harness.js';
import { installFakeMidi } from './fake_midi.js';
import { writeFloatWav } from './wav.js';

export const SAMPLE_RATE = 44100;
// The detector's hop at 44.1 kHz, and the samples that the live capture delivers at a time from
// the fake microphone: its track's frames of 10 ms.
export const HOP = 512;
export const BLOCK = 441;

// [frequency, seconds] pairs, 0 Hz for silence, with the phase carried across tones so that a
// change of pitch without a gap is not also a click.
export function tones(parts, { amplitude = 0.4, sampleRate = SAMPLE_RATE } = {}) {
  const out = [];
  let phase = 0;
  for (const [frequency, seconds] of parts) {
    const count = Math.round(seconds * sampleRate);
    for (let i = 0; i < count; i++) {
      out.push(frequency ? amplitude * Math.sin(phase) : 0);
      phase += (2 * Math.PI * frequency) / sampleRate;
    }
  }
  return Float32Array.from(out);
}

// Chromium whose default microphone plays `samples` in a loop, from the start at every capture.
// With `grantMicrophone` false the permission prompt is not answered for the page, so a request
// is refused as a user's refusal would be.
// A4 for 0.6 s, then 0.6 s of silence, over and over: one note-on and one note-off per loop.
export const A4_LOOP = tones([
  [440, 0.6],
  [0, 0.6],
]);

export async function launchWithMicrophone(samples, { grantMicrophone = true } = {}) {
  const dir = await mkdtemp(join(tmpdir(), 'mivo-live-'));
  const wav = join(dir, 'microphone.wav');
  await writeFloatWav(wav, samples, SAMPLE_RATE);
  const browser = await launchBrowser([
    ...(grantMicrophone ? ['--use-fake-ui-for-media-stream'] : []),
    '--use-fake-device-for-media-stream',
    `--use-file-for-fake-audio-capture=${wav}`,
  ]);
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    await rm(dir, { recursive: true, force: true });
  };
  return browser;
}

export function fakeMidiScript(options) {
  return { content: `(${installFakeMidi})(${JSON.stringify(options)})` };
}

// Watches the live path block by block: counts the audio blocks whose results reach the page from
// the detector's worker, notes the readout after each block (when it changed), stamps every MIDI
// message that the fake ports receive with the block during which it left (its count and its
// place on the timeline), and runs the pending checks of `when` right after each block, before the
// next one can start. Under load the blocks may come in bursts with no timer between them;
// checking after every block still sees each state that a user could. In the page:
// window.liveProbe = { blocks, samples, at, kind, lastBlock, lastPosition,
// readouts: [{ block, note, sub, silent }], checks, noteReadout() }; kind names the
// last capture made ('track', 'worklet' or 'script'), lastBlock holds a copy of the samples of the
// block just delivered, samples the length of all blocks so far, at the last block's place on the
// listening's timeline, and lastPosition its position in the stream as the capture reports it:
// the worklet's frame count, or null for the track's frames and the script-processing node's
// blocks, which are counted; lastHops is the number of hops the detector found in it, and
// lastLoss the samples that the page found lost just before it. The worker posts every block only
// while the page follows them: the probe has it do so always, unless a later init script sets
// window.liveProbe.everyBlock to false; then only the blocks that the page has a use for come.
// Setting window.liveProbe.held to [] keeps the worker's messages from the page, in order, until
// window.liveProbe.release() hands them on. hopFields: the numbers in a hop record (HOP_FIELDS).
function liveProbe(hopFields) {
  const probe = (window.liveProbe = { blocks: 0, samples: 0, readouts: [], checks: new Set(), pendingLoss: 0, everyBlock: true });
  const readoutNow = () => {
    const note = document.getElementById('noteReadout');
    return {
      note: note.textContent,
      sub: document.getElementById('noteSub').textContent,
      silent: note.classList.contains('silent'),
    };
  };
  probe.noteReadout = () => {
    const now = readoutNow();
    const last = probe.readouts.at(-1);
    if (!last || last.note !== now.note || last.sub !== now.sub || last.silent !== now.silent) {
      probe.readouts.push({ block: probe.blocks, ...now });
    }
  };
  const afterBlock = () => {
    probe.noteReadout();
    for (const check of [...probe.checks]) check();
  };
  // Runs inside every worker the page starts, before the worker's own script: copies the samples of
  // each capture block that reaches the worker (the track's frames, mixed to mono as the page mixes
  // them; the worklet's blocks with their positions; the script-processing node's blocks as the
  // page passes them on), and posts the copy to the page just before the worker's result for that
  // block, as { probe: { samples, position } }.
  function workerProbe() {
    let last = null;
    const read = ReadableStreamDefaultReader.prototype.read;
    ReadableStreamDefaultReader.prototype.read = function () {
      return read.call(this).then((result) => {
        const frame = result.value;
        if (!result.done && typeof AudioData === 'function' && frame instanceof AudioData) {
          const planes = Array.from({ length: frame.numberOfChannels }, (_, c) => {
            const plane = new Float32Array(frame.numberOfFrames);
            frame.copyTo(plane, { planeIndex: c, format: 'f32-planar' });
            return plane;
          });
          const samples = planes.length === 1 ? planes[0] : planes[0].map((_, i) => planes.reduce((sum, p) => sum + p[i], 0) / planes.length);
          last = { samples, position: null };
        }
        return result;
      });
    };
    const portSlot = Object.getOwnPropertyDescriptor(MessagePort.prototype, 'onmessage');
    Object.defineProperty(MessagePort.prototype, 'onmessage', {
      get() {
        return portSlot.get.call(this);
      },
      set(handler) {
        portSlot.set.call(
          this,
          handler &&
            ((event) => {
              if (event.data?.samples) last = { samples: event.data.samples.slice(), position: event.data.position };
              handler.call(this, event);
            }),
        );
      },
    });
    self.addEventListener('message', ({ data }) => {
      if (data?.type === 'block') last = { samples: data.samples.slice(), position: null };
    });
    const post = self.postMessage.bind(self);
    self.postMessage = (message, transfer) => {
      if (message?.type === 'block' && last) {
        post({ probe: last });
        last = null;
      }
      post(message, transfer);
    };
  }
  const prelude = `(${workerProbe})();`;
  const Base = window.Worker;
  const handlerSlot = Object.getOwnPropertyDescriptor(Worker.prototype, 'onmessage');
  window.Worker = class extends Base {
    constructor(url, options) {
      const script = URL.createObjectURL(new Blob([`${prelude}\nimportScripts(${JSON.stringify(String(url))});`], { type: 'text/javascript' }));
      super(script, options);
      // Every block is to reach the page, as it does for a recording: the worker is told that the
      // page follows them, whatever the page says, and each block that comes counts as posted for
      // whatever follows it when it arrives, as though the worker always knew at once.
      if (probe.everyBlock) {
        const post = this.postMessage.bind(this);
        this.postMessage = (message, transfer) => {
          if (message?.type !== 'follow') return post(message, transfer);
          probe.pageRun = message.run;
          post({ ...message, run: message.run ?? 0 }, transfer);
        };
      }
      let handler = null;
      Object.defineProperty(this, 'onmessage', {
        get: () => handler,
        set(value) {
          handler = value;
          const handle = (event) => {
            // While held, the worker's messages wait in arrival order, as they would behind a
            // busy page thread.
            if (probe.held) return void probe.held.push(event);
            const { data } = event;
            if (data?.probe) {
              probe.lastBlock = data.probe.samples;
              probe.lastPosition = data.probe.position;
              return;
            }
            if (data?.type === 'lost') probe.pendingLoss += data.samples;
            if (data?.type !== 'block') return value.call(this, event);
            if (probe.everyBlock) data.followed = probe.pageRun;
            probe.blocks++;
            probe.at = data.at;
            probe.samples += data.length;
            probe.lastHops = data.records.length / hopFields;
            probe.lastLoss = probe.pendingLoss;
            probe.pendingLoss = 0;
            value.call(this, event);
            afterBlock();
          };
          probe.release = () => {
            const held = probe.held ?? [];
            probe.held = null;
            held.forEach(handle);
          };
          handlerSlot.set.call(this, value && handle);
        },
      });
    }
  };
  const Worklet = window.AudioWorkletNode;
  window.AudioWorkletNode = class extends Worklet {
    constructor(...args) {
      super(...args);
      probe.kind = 'worklet';
    }
  };
  const create = BaseAudioContext.prototype.createScriptProcessor;
  BaseAudioContext.prototype.createScriptProcessor = function (...args) {
    probe.kind = 'script';
    return create.apply(this, args);
  };
  const Processor = window.MediaStreamTrackProcessor;
  if (Processor) {
    window.MediaStreamTrackProcessor = class extends Processor {
      constructor(init) {
        super(init);
        probe.kind = 'track';
      }
    };
  }
  const sent = window.fakeMidi.sent;
  const push = sent.push.bind(sent);
  sent.push = (...messages) => push(...messages.map((message) => ({ ...message, block: probe.blocks, at: probe.at })));
}

// An init script, after the live probe: the worker posts only the blocks that the page has a use
// for, as it does while nothing follows them.
export function onlyNeededBlocks() {
  window.liveProbe.everyBlock = false;
}

// An init script, after the live probe: keeps a copy of every block that reaches the page, in
// order, in window.delivered, its stream position (see liveProbe) in window.positions, and the
// samples found lost just before it in window.losses. Its
// check comes before any of `when`, so an action sees every block before its own in the list.
export function keepDelivered() {
  window.delivered = [];
  window.positions = [];
  window.losses = [];
  window.liveProbe.checks.add(() => {
    const probe = window.liveProbe;
    if (probe.blocks > window.delivered.length) {
      window.delivered.push(probe.lastBlock.slice());
      window.positions.push(probe.lastPosition);
      window.losses.push(probe.lastLoss);
    }
  });
}

// A page with fake MIDI (`midi`: the options of installFakeMidi) and the live probe.
export async function openLivePage(browser, { midi = { mode: 'grant', ports: [['p1', 'Port 1']] }, initScripts = [] } = {}) {
  return openPage(browser, { initScripts: [fakeMidiScript(midi), { content: `(${liveProbe})(${HOP_FIELDS})` }, ...initScripts] });
}

export const text = (page, id) => page.evaluate((elementId) => document.getElementById(elementId).textContent, id);

// The label, classes, icon and enabled state of a button.
export function buttonState(page, id) {
  return page.evaluate((elementId) => {
    const button = document.getElementById(elementId);
    return {
      label: button.lastChild.textContent,
      classes: [...button.classList].filter((name) => name.startsWith('btn-')).sort(),
      icon: button.firstElementChild?.tagName.toLowerCase() ?? null,
      disabled: button.disabled,
    };
  }, id);
}

// Waits in the page until `condition(state, start)` holds and then, at once and in the same task,
// runs `action` (if given), so that no audio block comes between what was seen and what is done.
// `state` is { sent, blocks, readouts } (the fake ports' messages and the probe's records) and
// `start` holds their lengths when the wait began. `prelude`, if given, runs just before the wait
// begins, in the same task: a press that starts the microphone can come first without a block
// slipping by unseen. The functions run in the page, so they are passed as source text and cannot
// use this file's helpers. Returns the messages sent before and during the action, the blocks
// delivered before it and their samples, the meter's width (per cent) before and after it, and the page's clock (ms
// since 1970) just before and after.
export function when(page, condition, action, { prelude, timeoutMs = 20000 } = {}) {
  return page.evaluate(
    ({ conditionSource, actionSource, preludeSource, timeoutMs }) =>
      new Promise((resolve, reject) => {
        const probe = window.liveProbe;
        const holds = new Function('state', 'start', `return (${conditionSource})(state, start);`);
        const act = new Function(`(${actionSource ?? '() => {}'})();`);
        new Function(`(${preludeSource ?? '() => {}'})();`)();
        const meter = () => parseFloat(/scaleX\(([^)]*)\)/.exec(document.getElementById('levelMeter').style.transform)?.[1] ?? 0) * 100;
        const state = () => ({ sent: window.fakeMidi.sent, blocks: probe.blocks, readouts: probe.readouts });
        probe.noteReadout(); // a stop changes the readout outside any block
        const start = { sent: window.fakeMidi.sent.length, blocks: probe.blocks, readouts: probe.readouts.length };
        const end = performance.now() + timeoutMs;
        let done = false;
        let timer;
        const finish = () => {
          done = true;
          probe.checks.delete(check);
          clearInterval(timer);
        };
        const check = () => {
          if (done) return;
          if (holds(state(), start)) {
            finish();
            const sent = window.fakeMidi.sent;
            const count = sent.length;
            const blocks = probe.blocks;
            const samples = probe.samples;
            const meterBefore = meter();
            const timeBefore = Date.now();
            act();
            resolve({
              before: sent.slice(0, count),
              produced: sent.slice(count),
              blocks,
              samples,
              meterBefore,
              meterAfter: meter(),
              timeBefore,
              timeAfter: Date.now(),
            });
          } else if (performance.now() > end) {
            finish();
            reject(new Error(`timed out waiting for ${conditionSource}; sent ${JSON.stringify(window.fakeMidi.sent)}`));
          }
        };
        probe.checks.add(check);
        timer = setInterval(check, 5);
        check();
      }),
    { conditionSource: condition.toString(), actionSource: action?.toString(), preludeSource: prelude?.toString(), timeoutMs },
  );
}

// The live meter's level in per cent, as drawn: its fill is scaled.
export const meterLevel = (page) =>
  page.evaluate(() => parseFloat(/scaleX\(([^)]*)\)/.exec(document.getElementById('levelMeter').style.transform)?.[1] ?? 0) * 100);

// Actions for `when`.
export const clickOn = (id) => `() => document.getElementById(${JSON.stringify(id)}).click()`;
export const moveSlider = (id, value) =>
  `() => { const s = document.getElementById(${JSON.stringify(id)}); s.value = ${JSON.stringify(String(value))};` +
  ` s.dispatchEvent(new Event('input', { bubbles: true })); }`;
export const pickOutput = (id) =>
  `() => { const list = document.getElementById('midiOutputSelect'); list.value = ${JSON.stringify(id)};` +
  ` list.dispatchEvent(new Event('change', { bubbles: true })); }`;
export const both = (first, second) => `() => { (${first})(); (${second})(); }`;

// Conditions for `when`.
export const lastIsOn = ({ sent }) => sent.length > 0 && (sent.at(-1).bytes[0] & 0xf0) === 0x90;
export const lastIsOff = ({ sent }) => sent.length > 0 && (sent.at(-1).bytes[0] & 0xf0) === 0x80;
export const sentAtLeast = (count) => `({ sent }) => sent.length >= ${count}`;
export const offCount = (count) => `({ sent }) => sent.filter((m) => (m.bytes[0] & 0xf0) === 0x80).length >= ${count}`;
export const offsSince = (count) =>
  `({ sent }, start) => sent.slice(start.sent).filter((m) => (m.bytes[0] & 0xf0) === 0x80).length >= ${count}`;
export const blocksPassed = (count) => `({ blocks }, start) => blocks >= start.blocks + ${count}`;
// The readout has shown `note` and then gone silent `times` times since the wait began (the state
// shown at that moment included), and `blocksAfter` more blocks have passed since the last silence:
// whole notes of the fixture have passed the detector, whatever the tracker made of them.
export const notePassed = (note, times = 1, blocksAfter = 0) => `({ readouts, blocks }, start) => {
  let heard = false;
  let passed = 0;
  for (const readout of readouts.slice(Math.max(0, start.readouts - 1))) {
    if (readout.note === ${JSON.stringify(note)}) heard = true;
    else if (readout.note === '--' && heard) {
      heard = false;
      if (++passed === ${times}) return blocks >= readout.block + ${blocksAfter};
    }
  }
  return false;
}`;

// In the page: what a fresh detector and tracker at the default settings make of the samples of
// window.delivered (a list of blocks) pushed in blocks of `blockLength`: the block lengths, the
// live events, and the recording's file, closed at the samples' end. A recording begun while
// listening holds only the blocks `from` to `to` (exclusive): the detector still hears every
// block, as the live one did, and the tracker starts afresh at the recording's first block. The
// recording counts the samples found lost before a block (window.losses) as time that passed: a
// live event's sampleIndex is its place in the recording, its streamIndex its completing sample
// among those delivered.
// With `clean`, the file's notes are cleaned up from the recording's hops ("Clean Up Notes");
// `beats` is buildMidiFile's tempo, time signature and grid (the defaults without it).
// window.mivoEngine must be in place (installEngine).
export function referenceRecording(page, rate, blockLength, { from = 0, to, clean = false, beats } = {}) {
  return page.evaluate(
    ([rate, blockLength, from, to, clean, beats]) => {
      const { PitchDetector, NoteTracker, settingsFromControls, buildMidiFile, HopLog, cleanUpNotes } = window.mivoEngine;
      const lengths = window.delivered.slice(0, to ?? undefined).map((block) => block.length);
      const samples = new Float32Array(lengths.reduce((a, b) => a + b, 0));
      window.delivered.slice(0, to ?? undefined).reduce((at, block) => (samples.set(block, at), at + block.length), 0);
      const first = lengths.slice(0, from).reduce((a, b) => a + b, 0);
      // The lost samples that the recording counts before each sample of the delivered blocks.
      const losses = (window.losses ?? []).slice(0, to ?? undefined).map((lost, k) => (k > from ? lost : 0));
      const blockEnds = lengths.map((_, k) => lengths.slice(0, k + 1).reduce((a, b) => a + b, 0));
      const lostBefore = (sample) => losses.reduce((sum, lost, k) => sum + (k === 0 || blockEnds[k - 1] <= sample ? lost : 0), 0);
      const settings = settingsFromControls(0.5, -40, 0, 1, false, 100);
      const detector = new PitchDetector();
      detector.prepare(rate);
      const tracker = new NoteTracker();
      tracker.setSettings(settings);
      const hops = new HopLog();
      hops.setSettings(settings);
      const events = [];
      for (let start = 0; start < samples.length; start += blockLength) {
        detector.pushSamples(samples.subarray(start, start + blockLength), (hop, index) => {
          // The index is the hop's completing sample: hops completed before the recording are not its.
          if (start + index < first) return;
          const sampleIndex = start + index - first + lostBefore(start + index);
          const streamIndex = start + index;
          hops.add(hop, sampleIndex, detector.hopSize, detector.windowSize);
          tracker.processHop(
            hop,
            (note, velocity) => events.push({ type: 'on', note, velocity, sampleIndex, streamIndex }),
            (note) => events.push({ type: 'off', note, sampleIndex, streamIndex }),
          );
        });
      }
      const live = events.slice();
      tracker.allNotesOff((note) => events.push({ type: 'off', note, sampleIndex: samples.length - first + lostBefore(samples.length) }));
      const written = clean ? cleanUpNotes(events, hops, rate) : events;
      return { lengths, live, file: Array.from(buildMidiFile(written, rate, { ...settings, beats: beats ?? undefined })) };
    },
    [rate, blockLength, from, to ?? null, clean, beats ?? null],
  );
}

export const isOn = (bytes) => (bytes[0] & 0xf0) === 0x90;

// The rate of an audio context made with default options, as the page's own is made.
export function defaultSampleRate(page) {
  return page.evaluate(async () => {
    const context = new AudioContext();
    const rate = context.sampleRate;
    await context.close();
    return rate;
  });
}

export async function chooseOutput(page, id) {
  await page.selectOption('#midiOutputSelect', id);
}

export async function waitForListening(page) {
  await page.waitForFunction(() => document.getElementById('statusText').textContent.startsWith('Listening at'), null, {
    timeout: 15000,
  });
}

// Presses the listen button and waits until listening runs.
export async function startListening(page) {
  await page.click('#toggleMicBtn');
  await waitForListening(page);
}

export async function setSlider(page, id, value) {
  await page.evaluate(
    ([sliderId, sliderValue]) => {
      const slider = document.getElementById(sliderId);
      slider.value = String(sliderValue);
      slider.dispatchEvent(new Event('input', { bubbles: true }));
    },
    [id, value],
  );
}

// A Standard MIDI File's header, tempo and channel messages with their absolute ticks (a
// controller or a bend keeps its two data bytes as `note` and `velocity`). Throws on anything that
// a plain format-0 file of notes, controllers and bends would not hold.
export function readMidiFile(bytes) {
  const data = Buffer.from(bytes);
  const expectId = (offset, id) => {
    if (data.toString('latin1', offset, offset + 4) !== id) throw new Error(`no ${id} at ${offset}`);
  };
  expectId(0, 'MThd');
  if (data.readUInt32BE(4) !== 6) throw new Error('header length is not 6');
  const header = { format: data.readUInt16BE(8), tracks: data.readUInt16BE(10), division: data.readUInt16BE(12) };
  expectId(14, 'MTrk');
  const end = 22 + data.readUInt32BE(18);
  if (end !== data.length) throw new Error(`track ends at ${end}, file at ${data.length}`);
  const events = [];
  const metas = [];
  let offset = 22;
  let tick = 0;
  while (offset < end) {
    let delta = 0;
    let byte;
    do {
      byte = data[offset++];
      delta = (delta << 7) | (byte & 0x7f);
    } while (byte & 0x80);
    tick += delta;
    const status = data[offset++];
    if (status === 0xff) {
      const type = data[offset++];
      const length = data[offset++];
      metas.push({ tick, type, data: [...data.subarray(offset, offset + length)] });
      offset += length;
    } else if ((status >= 0x80 && status < 0xa0) || (status & 0xf0) === 0xb0 || (status & 0xf0) === 0xe0) {
      events.push({ tick, status, note: data[offset], velocity: data[offset + 1] });
      offset += 2;
    } else {
      throw new Error(`unexpected status ${status.toString(16)} at ${offset - 1}`);
    }
  }
  return { ...header, metas, events };
}

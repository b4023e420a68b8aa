// The conversion on workers gives what one detector and one tracker on the page thread give when
// pushed the whole file: every hop result, every note event and the progress steps, whatever the
// number of workers, the sample rate, the length and the channels; and conversions one after
// another share their workers.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { installEngine } from './engine_in_page.js';
import { launchBrowser, openPage, pendingMidi } from './harness.js';
import { testMelody } from './wav.js';

let browser;
let page;
before(async () => {
  browser = await launchBrowser();
  ({ page } = await openPage(browser, {
    initScripts: [pendingMidi],
  }));
  await installEngine(page);
});
after(() => browser?.close());

// Converts channels (arrays of samples) at a rate with each worker count, beside the reference:
// the literal downmix (a double sum per channel, rounded to 32 bits after each), then one
// detector pushed the whole mix and one tracker taking each hop as it comes.
function compare(channels, sampleRate, workerCounts) {
  return page.evaluate(
    async ({ channels, sampleRate, workerCounts }) => {
      const { PitchDetector, NoteTracker, convertMix, mixOfBuffer, settingsFromControls } = window.mivoEngine;
      const settings = settingsFromControls(0.5, -40, 0, 1, false, 100);
      const n = channels[0].length;
      const buffer = new AudioBuffer({ length: n, sampleRate, numberOfChannels: channels.length });
      channels.forEach((samples, c) => buffer.copyToChannel(Float32Array.from(samples), c));

      const mono = new Float32Array(n);
      for (let c = 0; c < channels.length; c++) {
        const channel = buffer.getChannelData(c);
        for (let i = 0; i < n; i++) {
          mono[i] = channels.length === 1 ? channel[i] : Math.fround(mono[i] + channel[i] / channels.length);
        }
      }
      const detector = new PitchDetector();
      detector.prepare(sampleRate);
      const tracker = new NoteTracker();
      tracker.setSettings(settings);
      const expected = { hops: [], events: [] };
      detector.pushSamples(mono, (hop, sampleIndex) => {
        expected.hops.push(hop);
        tracker.processHop(
          hop,
          (note, velocity) => expected.events.push({ type: 'on', note, velocity, sampleIndex }),
          (note) => expected.events.push({ type: 'off', note, sampleIndex }),
        );
      });
      tracker.allNotesOff((note) => expected.events.push({ type: 'off', note, sampleIndex: n }));

      // The hops that reach the conversion's tracker, in the order it takes them.
      const processHop = NoteTracker.prototype.processHop;
      const runs = [];
      for (const workers of workerCounts) {
        const hops = [];
        const progress = [];
        NoteTracker.prototype.processHop = function (hop, ...callbacks) {
          hops.push(hop);
          return processHop.call(this, hop, ...callbacks);
        };
        try {
          const { events, sampleRate: rate } = await convertMix(
            mixOfBuffer(buffer),
            settings,
            (fraction) => progress.push(fraction),
            workers,
          );
          runs.push({ workers, hops, events, rate, progress });
        } finally {
          NoteTracker.prototype.processHop = processHop;
        }
      }
      const chunkEnds = [];
      for (let end = 65536; end < n; end += 65536) chunkEnds.push(end / n);
      return { expected, runs, progress: [...chunkEnds, 1], windowSize: detector.windowSize };
    },
    { channels: channels.map((samples) => Array.from(samples)), sampleRate, workerCounts },
  );
}

function assertSame({ expected, runs, progress }, sampleRate) {
  for (const run of runs) {
    const label = `${run.workers} workers`;
    assert.equal(run.rate, sampleRate);
    assert.equal(run.hops.length, expected.hops.length, label);
    run.hops.forEach((hop, k) => assert.deepEqual(hop, expected.hops[k], `${label}, hop ${k}`));
    assert.deepEqual(run.events, expected.events, label);
    assert.deepEqual(run.progress, progress, label);
  }
}

// The melody over and over, for at least five chunks: notes across chunk boundaries.
const longMelody = (sampleRate) => {
  const once = testMelody(sampleRate);
  const repeats = Math.ceil((5 * 65536) / once.length);
  const out = new Float32Array(once.length * repeats);
  for (let r = 0; r < repeats; r++) out.set(once, r * once.length);
  return out;
};

describe('every sample rate, any number of workers', () => {
  for (const sampleRate of [22050, 44100, 48000, 96000]) {
    test(`${sampleRate} Hz`, async () => {
      const result = await compare([longMelody(sampleRate)], sampleRate, [1, 2, 3, 7]);
      assert.ok(result.progress.length >= 5, 'several chunks');
      assert.ok(result.expected.events.length >= 12, 'the melody gives notes');
      assertSame(result, sampleRate);
    });
  }
});

describe('lengths around the window and the chunk', () => {
  // At 44.1 kHz the window is 2048 samples and a hop 512.
  const melody = longMelody(44100);
  const cases = [
    { label: 'shorter than one window: no hop, no event', length: 1000 },
    { label: 'one sample short of a window', length: 2047 },
    { label: 'exactly one window: one hop', length: 2048 },
    { label: 'exactly one chunk, whose last sample completes a hop', length: 65536 },
    { label: 'one sample past a chunk', length: 65537 },
    { label: 'a second chunk too short for a hop of its own', length: 65536 + 300 },
  ];
  for (const { label, length } of cases) {
    test(label, async () => {
      const result = await compare([melody.subarray(0, length)], 44100, [1, 2, 7]);
      assert.equal(result.windowSize, 2048);
      assert.equal(result.expected.hops.length, length < 2048 ? 0 : Math.floor((length - 2048) / 512) + 1);
      assertSame(result, 44100);
    });
  }
});

describe('several channels, mixed piece by piece', () => {
  const left = longMelody(48000);
  const right = left.map((s, i) => 0.5 * s + 0.1 * Math.sin(i / 7));
  const third = left.map((s, i) => (i % 3 === 0 ? -s : 0.25 * s));
  const cases = [
    { label: 'two channels at different levels', channels: [left, right] },
    { label: 'three channels', channels: [left, right, third] },
    { label: 'two exact opposites: silence, no notes', channels: [left, left.map((s) => -s)] },
  ];
  for (const { label, channels } of cases) {
    test(label, async () => {
      const result = await compare(channels, 48000, [2, 3]);
      assertSame(result, 48000);
    });
  }
});

test('conversions one after another share their workers instead of starting new ones', async () => {
  const startedPerConversion = await page.evaluate(async () => {
    const { convertMix, mixOfBuffer, settingsFromControls } = window.mivoEngine;
    const settings = settingsFromControls(0.5, -40, 0, 1, false, 100);
    const buffer = new AudioBuffer({ length: 5 * 65536, sampleRate: 44100 });
    const Native = window.Worker;
    const started = [];
    window.Worker = class extends Native {
      constructor(...args) {
        super(...args);
        started[started.length - 1]++;
      }
    };
    try {
      for (let i = 0; i < 3; i++) {
        started.push(0);
        await convertMix(mixOfBuffer(buffer), settings, null, 2);
      }
    } finally {
      window.Worker = Native;
    }
    return started;
  });
  // The first starts what earlier tests did not leave idle, at most two.
  assert.ok(startedPerConversion[0] <= 2);
  assert.deepEqual(startedPerConversion.slice(1), [0, 0]);
});

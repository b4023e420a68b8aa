// How much of a live stream the detector's worker finds lost, on a clock of the test's own: the
// track's frames, counted against the time beyond what the processor's queue holds, and the
// script-processing node's blocks, counted against the time over a stretch of arrivals, each also
// from a capture clock that drifts from the page's for hours; and how far a capture that fails was
// heard. The worklet's positions are checked through the real capture (live_sound_server.test.js).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { LossWatch } from '../../live/loss_watch.js';

const RATE = 44100;
const FRAME = 1024;
const FRAME_MS = (FRAME / RATE) * 1000;
const QUEUED = 100; // 2.3 s of frames
const HOUR = 3600 * 1000;
// The frames of `ms` of audio.
const framesOf = (ms) => Math.ceil(ms / FRAME_MS);

// Feeds frames of FRAME samples through `watch`: `arrivals` lists, for each frame, the clock (ms)
// when the reader got it. Returns the samples found lost before each frame, where any were.
function feed(watch, arrivals) {
  const found = [];
  const now = performance.now;
  let clock = 0;
  performance.now = () => clock;
  try {
    arrivals.forEach((at, k) => {
      clock = at;
      const lost = watch.take(FRAME, null);
      if (lost > 0) found.push([k, lost]);
    });
  } finally {
    performance.now = now;
  }
  return found;
}

// Frames captured every FRAME_MS from time 0 by a capture clock `ppm` parts per million slow
// (negative: fast) against the page's, and read `latency` ms later, except while the reader is
// held from `from` ms for `ms`: the frames captured meanwhile come at once when it resumes, but a
// queue of `queued` frames keeps only the newest of them. Returns the arrivals and the index of
// the first frame read after the hold.
function heldReader({ frames = 400, latency = 30, from = 2000, ms = 0, queued = QUEUED, raise = 0, ppm = 0 }) {
  const period = FRAME_MS * (1 + ppm / 1e6);
  const arrivals = [];
  let resumed = null;
  for (let k = 0; arrivals.length < frames; k++) {
    const captured = k * period;
    // The server's latency rises by `raise` after the hold.
    const ready = captured + latency + (captured > from + ms ? raise : 0);
    if (ready >= from && ready < from + ms) {
      const newest = Math.floor((from + ms - latency) / period);
      if (k < newest - queued + 1) continue; // dropped by the full queue
      resumed ??= arrivals.length;
      arrivals.push(from + ms);
    } else arrivals.push(ready);
  }
  return { arrivals, resumed };
}

for (const { name, reader, lost } of [
  { name: 'steady frames', reader: {}, lost: [] },
  { name: 'a hold shorter than the queue', reader: { ms: 2000 }, lost: [] },
  { name: 'a latency raised by 400 ms after a hold', reader: { ms: 1000, raise: 400 }, lost: [] },
  // The frames beyond the queue's 100 went, just before the first read after the hold.
  { name: 'a hold of 4 s, longer than the queue', reader: { ms: 4000 }, lost: 'beyond the queue' },
  { name: 'two hours from a capture clock 100 ppm slow', reader: { frames: framesOf(2 * HOUR), ppm: 100 }, lost: [] },
  { name: 'two hours from a capture clock 100 ppm fast', reader: { frames: framesOf(2 * HOUR), ppm: -100 }, lost: [] },
  // Not the 0.36 s that the clock fell behind in the hour as well.
  {
    name: 'a hold of 4 s after an hour from a capture clock 100 ppm slow',
    reader: { frames: framesOf(HOUR + 10000), from: HOUR, ms: 4000, ppm: 100 },
    lost: 'beyond the queue',
  },
]) {
  test(`the track's frames, ${name}`, () => {
    const { arrivals, resumed } = heldReader(reader);
    const found = feed(new LossWatch(RATE, { queuedFrames: QUEUED }), arrivals);
    if (lost === 'beyond the queue') {
      const dropped = Math.round((4000 / FRAME_MS) - QUEUED) * FRAME;
      assert.equal(found.length, 1);
      assert.equal(found[0][0], resumed);
      assert.ok(Math.abs(found[0][1] - dropped) <= FRAME, `${found[0][1]} samples found, ${dropped} dropped`);
    } else {
      assert.deepEqual(found, lost);
    }
  });
}

test("the track's frames: a capture that fails while frames wait in the queue was heard until the last one read", () => {
  const watch = new LossWatch(RATE, { queuedFrames: QUEUED });
  // Read on time until the reader is held at 2 s; the capture fails half a second later.
  feed(watch, heldReader({ ms: 500 }).arrivals.filter((at) => at < 2000));
  const now = performance.now;
  performance.now = () => 2500;
  try {
    assert.ok(Math.abs(watch.heardUntil() - 2000) <= FRAME_MS, `heard until ${watch.heardUntil()} ms`);
  } finally {
    performance.now = now;
  }
});

for (const { name, reader, lost } of [
  { name: 'a page busy for 2 s whose blocks all come after it', reader: { ms: 2000, queued: Infinity }, lost: 0 },
  { name: 'a page busy for 2 s that lost its blocks but the last', reader: { ms: 2000, queued: 1 }, lost: 2000 },
  { name: 'two hours from a capture clock 100 ppm slow', reader: { frames: framesOf(2 * HOUR), ppm: 100 }, lost: 0 },
  { name: 'two hours from a capture clock 100 ppm fast', reader: { frames: framesOf(2 * HOUR), ppm: -100 }, lost: 0 },
  ...[100, -100].map((ppm) => ({
    name: `a stall of 0.8 s that lost its blocks but the last, after an hour from a capture clock ${ppm} ppm`,
    reader: { frames: framesOf(HOUR + 10000), from: HOUR, ms: 800, queued: 1, ppm },
    lost: 800,
  })),
]) {
  test(`the script-processing node's blocks, ${name}`, () => {
    const { arrivals } = heldReader(reader);
    const found = feed(new LossWatch(RATE, {}), arrivals);
    const total = found.reduce((sum, [, samples]) => sum + samples, 0);
    assert.ok(Math.abs(total - (lost / 1000) * RATE) <= 2 * FRAME, `${total} samples found lost, ${lost} ms gone`);
  });
}

// How much of a capture's stream was lost before each of its blocks.
// - The worklet places its blocks in the stream (its frame count), so a gap between one block's end
//   and the next's start is exactly what was lost.
// - The track's frames carry no position to trust (a frame's timestamp moves with the sound
//   server's latency estimate), so they are counted against the time that passed. They arrive
//   behind real time by the capture's latency, plus whatever waits in the processor's queue while
//   the reader is behind; the queue drops its oldest frames only once it holds `queuedFrames`. So
//   whatever a frame is behind beyond the lag of a frame that nothing held up and a full queue was
//   dropped, just before it. A sound server that raises its latency moves the lag too, but by far
//   less than a queue of seconds.
// - The script-processing node's blocks come through the page thread, which is their only queue:
//   a block that stays behind by more than a latency change could explain, over a stretch long
//   enough for a burst of held-up blocks to have come through, counts what stayed behind as lost.
// The capture's clock and the page's are not the same clock: the samples of a second of the page's
// may be a little more or fewer than the rate says, so the lag of a block that nothing held up
// drifts, by a few hundred milliseconds an hour at 100 parts per million. A loss is a jump in the
// lag, not that drift: the lag it is measured from follows the least lags as they drift.

// Arrivals are judged by the earliest of this stretch: one block on time is enough to show that
// nothing was lost.
const CAUGHT_UP_MS = 500;
// A sound server may move its latency by a good part of this without losing anything.
const LEAST_LOSS_MS = 250;
// How fast the least lag may rise as the clocks drift apart: ten times as fast as a capture clock
// 100 parts per million slow raises it. A loss raises it at once, and is found whole but for this
// share of the time it took to find.
const DRIFT_MS_PER_MS = 0.001;

export class LossWatch {
  // How the blocks are placed: { positioned: true } where they come with their stream positions,
  // { queuedFrames } where they are frames of a queue that holds that many, or {} where they are
  // counted as they come.
  constructor(sampleRate, { positioned = false, queuedFrames = null }) {
    this.sampleRate = sampleRate;
    this.positioned = positioned;
    this.queuedFrames = queuedFrames;
    this.next = null; // the position where the next block should start
    this.counted = 0; // samples delivered or counted as lost
    this.least = Infinity; // the lag of an arrival that nothing held up, ms, as it drifts
    this.lastArrival = null; // when the last block came, ms
    this.recent = []; // [arrival, lag] of the last CAUGHT_UP_MS
  }

  // The samples lost just before a block of `length` that begins at `position` (null where the
  // blocks are counted).
  take(length, position) {
    if (this.positioned) {
      const lost = this.next !== null && position > this.next ? position - this.next : 0;
      this.next = position + length;
      return lost;
    }
    const now = performance.now();
    const lag = now - (this.counted / this.sampleRate) * 1000;
    this.#followDrift(now, lag);
    const behind = this.queuedFrames !== null ? this.#beyondQueue(lag, length) : this.#stayedBehind(now, lag);
    const lost = behind > 0 ? Math.round((behind / 1000) * this.sampleRate) : 0;
    this.counted += lost + length;
    return lost;
  }

  // The clock (ms) that the stream reached with the blocks so far: when the last of their samples
  // would have come had nothing held it up. A capture that fails while blocks wait in its queue
  // was heard until then, not until the failure: those blocks go with it.
  heardUntil() {
    return Math.min(performance.now(), this.least + (this.counted / this.sampleRate) * 1000);
  }

  // The least lag rises by as much as the clocks may have drifted apart since the last arrival; a
  // lag below it takes its place at once.
  #followDrift(now, lag) {
    this.least = Math.min(this.least + (now - (this.lastArrival ?? now)) * DRIFT_MS_PER_MS, lag);
    this.lastArrival = now;
  }

  #beyondQueue(lag, length) {
    return lag - this.least - ((this.queuedFrames * length) / this.sampleRate) * 1000;
  }

  #stayedBehind(now, lag) {
    this.recent.push([now, lag]);
    while (now - this.recent[0][0] > CAUGHT_UP_MS) this.recent.shift();
    const spanned = now - this.recent[0][0] >= CAUGHT_UP_MS / 2;
    const behind = Math.min(...this.recent.map(([, l]) => l)) - this.least;
    if (!spanned || behind <= LEAST_LOSS_MS) return 0;
    this.recent = [];
    return behind;
  }
}

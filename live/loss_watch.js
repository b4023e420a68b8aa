// How much of a capture's stream was lost before each of its blocks.
// - The worklet places its blocks in the stream (its frame count), so a gap between one block's end
//   and the next's start is exactly what was lost.
// - The track's frames carry no position to trust (a frame's timestamp moves with the sound
//   server's latency estimate), so they are counted against the time that passed. They arrive
//   behind real time by the capture's latency, plus whatever waits in the processor's queue while
//   the reader is behind; the queue drops its oldest frames only once it holds `queuedFrames`. So
//   whatever a frame is behind beyond the least lag seen and a full queue was dropped, just
//   before it. A sound server that raises its latency moves the lag too, but by far less than a
//   queue of seconds.
// - The script-processing node's blocks come through the page thread, which is their only queue:
//   a block that stays behind by more than a latency change could explain, over a stretch long
//   enough for a burst of held-up blocks to have come through, counts what stayed behind as lost.

// Arrivals are judged by the earliest of this stretch: one block on time is enough to show that
// nothing was lost.
const CAUGHT_UP_MS = 500;
// A sound server may move its latency by a good part of this without losing anything.
const LEAST_LOSS_MS = 250;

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
    this.least = Infinity; // the smallest lag of an arrival behind the stream so far, ms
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
    this.least = Math.min(this.least, lag);
    const behind = this.queuedFrames !== null ? this.#beyondQueue(lag, length) : this.#stayedBehind(now, lag);
    const lost = behind > 0 ? Math.round((behind / 1000) * this.sampleRate) : 0;
    this.counted += lost + length;
    return lost;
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

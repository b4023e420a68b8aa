// How much of a capture's stream was lost before each of its blocks. The worklet places its
// blocks in the stream (its frame count), so a gap between one block's end and the next's start
// is exactly what was lost. The track's frames and the script-processing node's blocks carry no
// position to trust (a frame's timestamp moves with the sound server's latency estimate), so there
// the samples are counted against the time that passed: blocks arrive behind real time by the
// capture's latency, more while something held them up and less again as they catch up; a loss
// keeps them behind for good. What stays behind by more than a latency change could explain, over
// a stretch long enough for a burst of held-up blocks to have come through, is counted as lost.

// Arrivals are judged by the earliest of this stretch: one block on time is enough to show that
// the capture has caught up.
const CAUGHT_UP_MS = 500;
// A sound server may move its latency by a good part of this without losing anything.
const LEAST_LOSS_MS = 250;

export class LossWatch {
  // positioned: the blocks come with their stream positions.
  constructor(sampleRate, positioned) {
    this.sampleRate = sampleRate;
    this.positioned = positioned;
    this.next = null; // the position where the next block should start
    this.counted = 0; // samples delivered or counted as lost
    this.least = Infinity; // the smallest lag of an arrival behind the stream so far, ms
    this.recent = []; // [arrival, lag] of the last CAUGHT_UP_MS
  }

  // The samples lost just before a block of `length` that begins at `position` (null where the
  // blocks are counted).
  take(length, position) {
    let lost = 0;
    if (this.positioned) {
      if (this.next !== null && position > this.next) lost = position - this.next;
      this.next = position + length;
      return lost;
    }
    const now = performance.now();
    const lag = now - (this.counted / this.sampleRate) * 1000;
    this.least = Math.min(this.least, lag);
    this.recent.push([now, lag]);
    while (now - this.recent[0][0] > CAUGHT_UP_MS) this.recent.shift();
    const spanned = this.recent.length > 1 && now - this.recent[0][0] >= CAUGHT_UP_MS / 2;
    const behind = Math.min(...this.recent.map(([, l]) => l)) - this.least;
    if (spanned && behind > LEAST_LOSS_MS) {
      lost = Math.round((behind / 1000) * this.sampleRate);
      this.recent = [];
    }
    this.counted += lost + length;
    return lost;
  }
}

// The stretch of time that the roll shows: where it starts and how long it lasts, held within the
// result's length, and never shorter than a second nor longer than the whole.

const SHORTEST_SPAN = 1;
// Long enough to see a phrase, short enough that the notes of a long result stay apart.
const FIRST_SPAN = 20;

const clamp = (value, low, high) => Math.min(Math.max(value, low), high);

export class TimeView {
  constructor(lengthSeconds) {
    this.length = Math.max(lengthSeconds, SHORTEST_SPAN);
    this.span = Math.min(this.length, FIRST_SPAN);
    this.start = 0;
  }

  get end() {
    return this.start + this.span;
  }

  // Each returns whether the view moved, so that a wheel at either end can scroll the page.
  scrollTo(start) {
    const before = this.start;
    this.start = clamp(start, 0, this.length - this.span);
    return this.start !== before;
  }

  scrollBy(seconds) {
    return this.scrollTo(this.start + seconds);
  }

  // Zooms by `factor` (above 1 shows more time), keeping the moment at `anchor` where it is.
  zoom(factor, anchor = this.start + this.span / 2) {
    const before = [this.start, this.span];
    const fraction = (anchor - this.start) / this.span;
    this.span = clamp(this.span * factor, Math.min(SHORTEST_SPAN, this.length), this.length);
    this.scrollTo(anchor - fraction * this.span);
    return this.start !== before[0] || this.span !== before[1];
  }

  // Pages forward or back so that a moment (the playhead) is in view.
  follow(seconds) {
    if (seconds >= this.start && seconds < this.end) return false;
    return this.scrollTo(seconds);
  }
}

// Plays a note list from a moment on through the preview's synthesiser, each note scheduled a
// little ahead of its time, so that tens of thousands of notes never make tens of thousands of
// nodes at once. With the original audio (a media element playing the converted file), the
// element's clock leads and the notes follow it, so the two stay together however long they play.
import { playNote } from './note_synth.js';

const AHEAD = 0.3; // seconds of notes scheduled ahead of the clock
const EVERY_MS = 50; // how often the schedule is topped up
const LEAD_IN = 0.05; // the context's first moment is not yet at the output
const DRIFT = 0.03; // the element's clock is followed once it strays this far

export class Playback {
  // lengthSeconds: where playing stops if no note is left by then; onEnd: called when it does.
  constructor(notes, lengthSeconds, onEnd) {
    this.notes = notes;
    this.length = Math.max(lengthSeconds, notes.lastSeconds);
    this.onEnd = onEnd;
    this.context = null;
    this.original = null;
  }

  // Starts at `from` seconds; with a media element, plays it from there beside the notes.
  async start(from, original = null) {
    const Context = window.AudioContext ?? window.webkitAudioContext;
    this.context = new Context();
    this.output = new GainNode(this.context);
    this.output.connect(this.context.destination);
    this.from = from;
    this.next = this.notes.firstReaching(from);
    if (original) {
      original.currentTime = from;
      await original.play();
      if (!this.context) {
        original.pause(); // stopped while the element was starting
        return;
      }
      this.original = original;
    }
    this.zero = this.context.currentTime + LEAD_IN - (original ? original.currentTime : from);
    this.schedule();
    this.timer = setInterval(() => this.schedule(), EVERY_MS);
  }

  get playing() {
    return this.context !== null;
  }

  // Where playing is now, in seconds of the result.
  position() {
    if (!this.context) return this.from;
    if (this.original) return this.original.currentTime;
    return Math.max(this.from, this.context.currentTime - this.zero);
  }

  schedule() {
    if (this.original) {
      const zero = this.context.currentTime - this.original.currentTime;
      if (Math.abs(zero - this.zero) > DRIFT) this.zero = zero;
    }
    const now = this.position();
    const { notes } = this;
    for (; this.next < notes.count && notes.startOf(this.next) < now + AHEAD; this.next++) {
      const start = Math.max(notes.startOf(this.next), this.from);
      const end = notes.endOf(this.next);
      if (end <= this.from && notes.startOf(this.next) < this.from) continue; // over before the start
      playNote(this.context, this.output, notes.note[this.next], notes.velocity[this.next], this.zero + start, end - start);
    }
    if (this.next >= notes.count && now >= this.length) {
      this.stop();
      this.onEnd();
    }
  }

  stop() {
    if (!this.context) return;
    this.from = this.position();
    clearInterval(this.timer);
    // Closing the context silences every scheduled note at once.
    this.context.close();
    this.context = null;
    this.original?.pause();
    this.original = null;
  }
}

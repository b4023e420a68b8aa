// Plays a note list from a moment on through the preview's synthesiser, each note scheduled a
// little ahead of its time, so that tens of thousands of notes never make tens of thousands of
// nodes at once. With the original audio (a media element playing the converted file), the
// element's clock leads and the notes follow it, so the two stay together however long they play.
// A file that opens with a rest holds each note that much later than the audio it came from, so
// the notes' time is the element's clock plus the rest.
import { playNote } from './note_synth.js';

const AHEAD = 0.3; // seconds of notes scheduled ahead of the clock
const EVERY_MS = 50; // how often the schedule is topped up
const LEAD_IN = 0.05; // the context's first moment is not yet at the output
const DRIFT = 0.03; // the element's clock is followed once it strays this far

export class Playback {
  // lengthSeconds: where the notes alone stop if no note is left by then; with the original, the
  // element's own end stops them. onEnd: called when either does. restSeconds: where the
  // original's first sample is in the notes' time.
  constructor(notes, lengthSeconds, onEnd, restSeconds) {
    this.notes = notes;
    this.length = Math.max(lengthSeconds, notes.lastSeconds);
    this.onEnd = onEnd;
    this.rest = restSeconds;
    this.from = 0; // where the last playing stopped
    // The playing started last, until it stops. Each start has its own, so that one stopped or
    // started again while its element was starting does nothing once the element answers.
    this.run = null;
  }

  // Starts at `from` seconds; with a media element, plays it from there beside the notes. The
  // element cannot start before its own beginning: from within the rest, both start where it ends.
  async start(from, original = null) {
    this.stop();
    if (original) from = Math.max(from, this.rest);
    const Context = window.AudioContext ?? window.webkitAudioContext;
    const context = new Context();
    const output = new GainNode(context);
    output.connect(context.destination);
    const run = {
      context,
      output,
      original,
      from,
      next: this.notes.firstReaching(from), // the first note not yet scheduled
      zero: 0, // the context's time at the result's start
      timer: 0,
      ends: new AbortController(), // lets go of the element's end when the run stops
    };
    this.run = run;
    if (original) {
      original.currentTime = from - this.rest;
      // Stopping pauses the element, which fails its play(): that is no failure of the playing.
      const [started] = await Promise.allSettled([original.play()]);
      if (this.run !== run) return;
      if (started.status === 'rejected') throw started.reason;
      // Its clock stops at its duration, which the browser rounds and which is not the result's
      // length: its end is the one event that says it is over.
      original.addEventListener('ended', () => this.end(), { signal: run.ends.signal });
    }
    run.zero = context.currentTime + LEAD_IN - (original ? this.originalTime(run) : from);
    this.schedule(run);
    run.timer = setInterval(() => this.schedule(run), EVERY_MS);
  }

  get playing() {
    return this.run !== null;
  }

  // Where playing is now, in seconds of the result.
  position() {
    const { run } = this;
    if (!run) return this.from;
    if (run.original) return this.originalTime(run);
    return Math.max(run.from, run.context.currentTime - run.zero);
  }

  // The original's clock in the notes' time.
  originalTime(run) {
    return run.original.currentTime + this.rest;
  }

  schedule(run) {
    if (run.original) {
      const zero = run.context.currentTime - this.originalTime(run);
      if (Math.abs(zero - run.zero) > DRIFT) run.zero = zero;
    }
    const now = this.position();
    const { notes } = this;
    for (; run.next < notes.count && notes.startOf(run.next) < now + AHEAD; run.next++) {
      const start = Math.max(notes.startOf(run.next), run.from);
      const end = notes.endOf(run.next);
      if (end <= run.from && notes.startOf(run.next) < run.from) continue; // over before the start
      playNote(run.context, run.output, notes.note[run.next], notes.velocity[run.next], run.zero + start, end - start);
    }
    if (!run.original && run.next >= notes.count && now >= this.length) this.end();
  }

  end() {
    this.stop();
    this.onEnd();
  }

  stop() {
    const { run } = this;
    if (!run) return;
    this.from = this.position();
    this.run = null;
    clearInterval(run.timer);
    run.ends.abort();
    // Closing the context silences every scheduled note at once.
    run.context.close();
    run.original?.pause();
  }
}

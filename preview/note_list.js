// The notes of a result as the preview shows and plays them: each note's number, velocity, start
// and end, on the MIDI file's own clock at its tempo, so that the roll shows what the file holds to
// the tick. Held in typed arrays in start order, since a two-hour result has tens of thousands of
// notes.
import { defaultFileTempo, midiTickOf } from '../page/engine/midi_file.js';

// events: note events in time order, as the file holds them; bends and controller messages move
// no note. A note is the span from an "on" to the next "off" of its number, or to a new "on" of
// it, as a player hears the file; one left sounding ends with the last event. tempo: the file's,
// as buildMidiFileWithNotes gives it.
export function noteListOf(events, sampleRate, tempo = defaultFileTempo()) {
  // Sized for the most notes the events could hold, and cut to those they do hold.
  const note = new Uint8Array(events.length);
  const velocity = new Uint8Array(events.length);
  const startTick = new Float64Array(events.length);
  const endTick = new Float64Array(events.length);
  const sounding = new Int32Array(128).fill(-1);
  let added = 0;
  let lastTick = 0;
  for (let e = 0; e < events.length; e++) {
    const event = events[e];
    const on = event.type === 'on';
    if (!on && event.type !== 'off') continue;
    const tick = midiTickOf(event.sampleIndex, sampleRate, tempo.ticksPerSecond);
    if (tick > lastTick) lastTick = tick;
    const open = sounding[event.note];
    if (open >= 0) {
      endTick[open] = tick;
      sounding[event.note] = -1;
    }
    if (on) {
      note[added] = event.note;
      velocity[added] = event.velocity;
      startTick[added] = tick;
      sounding[event.note] = added++;
    }
  }
  for (const open of sounding) if (open >= 0) endTick[open] = lastTick;
  const cut = (array) => array.slice(0, added);
  return new NoteList(cut(note), cut(velocity), cut(startTick), cut(endTick), tempo);
}

export class NoteList {
  constructor(note, velocity, startTick, endTick, tempo) {
    this.note = note;
    this.velocity = velocity;
    this.startTick = startTick;
    this.endTick = endTick;
    this.count = note.length;
    this.ticksPerSecond = tempo.ticksPerSecond;
    // The tempo event's whole microseconds and the header's ticks a quarter: a tick's milliseconds
    // from these are exactly what a reader of the file works out.
    this.microsecondsPerQuarter = tempo.microsecondsPerQuarter;
    this.ticksPerQuarter = tempo.ticksPerQuarter;
    // The latest end of any note up to each one: it never decreases, so the first note that
    // reaches into a moment is found by bisection even where a long note spans many others.
    this.reachTick = new Float64Array(this.count);
    let reach = 0;
    let lowest = 127;
    let highest = 0;
    for (let i = 0; i < this.count; i++) {
      reach = Math.max(reach, endTick[i]);
      this.reachTick[i] = reach;
      lowest = Math.min(lowest, note[i]);
      highest = Math.max(highest, note[i]);
    }
    this.lowest = this.count ? lowest : 60;
    this.highest = this.count ? highest : 60;
    // Where the last note ends.
    this.lastSeconds = reach / this.ticksPerSecond;
  }

  // A tick in whole milliseconds, an exact half upward.
  millisecondsOf(tick) {
    return Math.floor((tick * this.microsecondsPerQuarter) / (this.ticksPerQuarter * 1000) + 0.5);
  }

  startOf(i) {
    return this.startTick[i] / this.ticksPerSecond;
  }

  endOf(i) {
    return this.endTick[i] / this.ticksPerSecond;
  }

  // The first note still sounding at `seconds` or starting after it.
  firstReaching(seconds) {
    const tick = seconds * this.ticksPerSecond;
    let low = 0;
    let high = this.count;
    while (low < high) {
      const middle = (low + high) >>> 1;
      if (this.reachTick[middle] > tick) high = middle;
      else low = middle + 1;
    }
    return low;
  }

  // Calls visit(i) for every note that sounds between the two times, in start order.
  forEachBetween(fromSeconds, toSeconds, visit) {
    const toTick = toSeconds * this.ticksPerSecond;
    const fromTick = fromSeconds * this.ticksPerSecond;
    for (let i = this.firstReaching(fromSeconds); i < this.count && this.startTick[i] <= toTick; i++) {
      if (this.endTick[i] >= fromTick) visit(i);
    }
  }
}

// The bars and beats of a file with a time signature, as the roll draws them behind its notes:
// which lines fall in view and which bars are numbered, thinned out as the view widens, so that
// lines stay apart and there are never more of them than the roll's width allows.

const LINE_ROOM = 6; // CSS pixels at least between two lines
const LABEL_ROOM = 56; // and between two bar numbers

// The smallest power of two at or above `value`, and 1 below it.
const powerOfTwoAtLeast = (value) => (value <= 1 ? 1 : 2 ** Math.ceil(Math.log2(value)));

// The beats of a file at its tempo (as buildMidiFileWithNotes gives it), on the file's own clock:
// a beat is the meter's unit (an eighth in 6/8, whose bar is three quarters long), and bar 1
// begins at the file's start. Null for a file without a time signature, whose roll keeps seconds.
export function beatsOf(tempo) {
  if (!tempo.meter) return null;
  const quarter = tempo.ticksPerQuarter / tempo.ticksPerSecond;
  const beat = (quarter * 4) / tempo.meter.unit;
  return { bpm: tempo.bpm, meter: tempo.meter, beat, bar: beat * tempo.meter.beats };
}

// The first and last bars that a stretch of time reaches into, numbered from 1.
export function barsBetween(beats, fromSeconds, toSeconds) {
  const first = Math.floor(fromSeconds / beats.bar) + 1;
  return { first, last: Math.max(first, Math.ceil(toSeconds / beats.bar)) };
}

// Calls visit(seconds, isBar, number) for each line to draw between the two times, in time order:
// every beat while beats are LINE_ROOM apart at perSecond pixels a second, else every bar, every
// second bar, every fourth... as far apart; number is the bar's number where it is to be shown,
// else null.
export function forEachBarLine(beats, fromSeconds, toSeconds, perSecond, visit) {
  const perBar = beats.meter.beats;
  const barPixels = beats.bar * perSecond;
  const everyBeat = beats.beat * perSecond >= LINE_ROOM;
  const stride = everyBeat ? 1 : powerOfTwoAtLeast(LINE_ROOM / barPixels) * perBar;
  const labelEvery = Math.max(stride / perBar, powerOfTwoAtLeast(LABEL_ROOM / barPixels));
  // Each line's time from its own index, never by adding steps, so none drifts off its tick.
  for (let k = Math.max(0, Math.ceil(fromSeconds / (stride * beats.beat))); ; k++) {
    const beat = k * stride;
    const seconds = beat * beats.beat;
    if (seconds > toSeconds) break;
    const isBar = beat % perBar === 0;
    const bar = beat / perBar;
    visit(seconds, isBar, isBar && bar % labelEvery === 0 ? bar + 1 : null);
  }
}

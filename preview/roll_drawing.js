// Draws what the roll shows of a note list on its canvas: the notes in view as bars on a grid of
// semitone rows, the rows of each C named at the left, seconds along the bottom (or, for a file
// with a time signature, its bars and beats, the bars numbered), and the playhead. Only the notes
// in view are visited, and a note that would paint no pixel not already painted in its row is
// left out, so a view of two hours costs no more than its width in bars a row.
import { noteNameFromMidiNote } from '../page/engine/note_math.js';
import { forEachBarLine } from './bar_lines.js';

const GUTTER = 30; // the note names' column, in CSS pixels
const AXIS = 16; // the seconds' line under the grid
const FONT = '10px "JetBrains Mono", monospace';
// Steps of the time grid, the first that leaves this much room between labels is taken.
const TIME_STEPS = [0.1, 0.2, 0.5, 1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600];
const LABEL_ROOM = 56;

// The rows shown: every note with a semitone to spare, and at least an octave, so that a C is named.
export function pitchRows(notes) {
  let low = notes.lowest - 1;
  let high = notes.highest + 1;
  while (high - low < 12) {
    low -= 1;
    high += 1;
  }
  return { low: Math.max(0, low), high: Math.min(127, high) };
}

// "0.5s", "12s", then minutes and hours once the time reaches them: "1:05", "1:00:00".
function timeLabel(seconds, step) {
  if (seconds < 60) return `${step < 1 ? seconds.toFixed(1) : Math.round(seconds)}s`;
  const whole = Math.round(seconds);
  const two = (value) => String(value).padStart(2, '0');
  const minutes = Math.floor(whole / 60);
  if (minutes < 60) return `${minutes}:${two(whole % 60)}`;
  return `${Math.floor(minutes / 60)}:${two(minutes % 60)}:${two(whole % 60)}`;
}

// The page's palette as it is now, so the roll follows the theme as the rest of the page does.
function paletteOf(element) {
  const style = getComputedStyle(element);
  const colour = (name) => style.getPropertyValue(name).trim();
  return {
    background: colour('--bg1'),
    octave: colour('--bg3'),
    grid: colour('--stroke2'),
    beat: colour('--stroke1'),
    bar: colour('--fg4'),
    label: colour('--fg4'),
    note: colour('--brand'),
    playhead: colour('--fg1'),
  };
}

// The time under a pointer's x, in the view: for clicks and for zooming about the pointer.
export function timeAt(canvas, view, clientX) {
  const left = canvas.getBoundingClientRect().left + canvas.clientLeft + GUTTER;
  const fraction = (clientX - left) / Math.max(1, canvas.clientWidth - GUTTER);
  return view.start + Math.min(Math.max(fraction, 0), 1) * view.span;
}

// beats: the file's, as beatsOf gives them, or null to draw seconds.
export function drawRoll(canvas, notes, view, rows, playhead, beats = null) {
  const width = canvas.clientWidth;
  const height = canvas.clientHeight;
  const ratio = window.devicePixelRatio || 1;
  const pixelWidth = Math.round(width * ratio);
  const pixelHeight = Math.round(height * ratio);
  if (canvas.width !== pixelWidth || canvas.height !== pixelHeight) {
    canvas.width = pixelWidth;
    canvas.height = pixelHeight;
  }
  const g = canvas.getContext('2d');
  g.setTransform(ratio, 0, 0, ratio, 0, 0);
  const palette = paletteOf(canvas);
  g.fillStyle = palette.background;
  g.fillRect(0, 0, width, height);

  const plotWidth = width - GUTTER;
  const plotHeight = height - AXIS;
  const rowCount = rows.high - rows.low + 1;
  const rowHeight = plotHeight / rowCount;
  const rowTop = (note) => (rows.high - note) * rowHeight;
  const perSecond = plotWidth / view.span;
  const xOf = (seconds) => GUTTER + (seconds - view.start) * perSecond;

  g.font = FONT;
  g.textBaseline = 'middle';
  g.textAlign = 'right';
  for (let note = rows.low; note <= rows.high; note++) {
    if (note % 12 !== 0) continue;
    g.fillStyle = palette.octave;
    g.fillRect(GUTTER, rowTop(note), plotWidth, rowHeight);
    g.fillStyle = palette.label;
    // A name on the top or bottom row stays whole inside the grid.
    const middle = Math.min(Math.max(rowTop(note) + rowHeight / 2, 6), plotHeight - 6);
    g.fillText(noteNameFromMidiNote(note), GUTTER - 4, middle);
  }

  g.textAlign = 'center';
  g.textBaseline = 'alphabetic';
  // A line of the time grid at `seconds`, with its label under the grid when it has one.
  const gridLine = (seconds, colour, label) => {
    const x = Math.round(xOf(seconds)) + 0.5;
    g.fillStyle = colour;
    g.fillRect(x - 0.5, 0, 1, plotHeight);
    if (label === null) return;
    g.fillStyle = palette.label;
    const half = g.measureText(label).width / 2;
    g.fillText(label, Math.min(Math.max(x, GUTTER + half), width - half), height - 4);
  };
  if (beats) {
    forEachBarLine(beats, view.start, view.end, perSecond, (seconds, isBar, number) =>
      gridLine(seconds, isBar ? palette.bar : palette.beat, number === null ? null : String(number)),
    );
  } else {
    const step = TIME_STEPS.find((candidate) => candidate * perSecond >= LABEL_ROOM) ?? TIME_STEPS.at(-1);
    for (let k = Math.ceil(view.start / step); k * step <= view.end; k++) {
      gridLine(k * step, palette.grid, timeLabel(k * step, step));
    }
  }

  // The right edge painted so far in each row, in whole pixels.
  const paintedTo = new Float64Array(rowCount).fill(-Infinity);
  const barHeight = Math.max(1, rowHeight - 1);
  g.fillStyle = palette.note;
  g.beginPath();
  notes.forEachBetween(view.start, view.end, (i) => {
    const row = rows.high - notes.note[i];
    const left = Math.max(GUTTER, xOf(notes.startOf(i)));
    const right = Math.min(width, Math.max(xOf(notes.endOf(i)), left + 1));
    if (Math.ceil(right) <= paintedTo[row]) return;
    paintedTo[row] = Math.ceil(right);
    g.rect(left, row * rowHeight + (rowHeight - barHeight) / 2, right - left, barHeight);
  });
  g.fill();

  if (playhead >= view.start && playhead <= view.end) {
    g.fillStyle = palette.playhead;
    g.fillRect(Math.round(xOf(playhead)) - 1, 0, 2, plotHeight);
  }
}

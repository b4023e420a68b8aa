// The preview of a result's notes, shown in the card that offers its file: the roll, which scrolls
// and zooms along time (wheel, keys, buttons and its slider), the list of its notes, and the play
// button with the choice of the original audio beside the notes. There is one preview: a new
// result replaces the one before, and the preview ends when its file stops being offered.
import { byId, countNotes, oneDecimal } from '../page/dom.js';
import { defaultFileTempo } from '../page/engine/midi_file.js';
import { barsBetween, beatsOf } from './bar_lines.js';
import { noteListOf } from './note_list.js';
import { fillNoteItems } from './note_items.js';
import { Playback } from './playback.js';
import { drawRoll, pitchRows, timeAt } from './roll_drawing.js';
import { TimeView } from './time_view.js';

const ZOOM_STEP = 2; // a button or a key halves or doubles the time shown
const WHEEL_ZOOM = 1.002; // per pixel of wheel travel
const KEY_SCROLL = 0.1; // of the view, per arrow key
const PLAY = 'Play Notes';
const STOP = 'Stop';

let shown = null; // what the preview shows: { notes, beats, view, rows, playback, original, ... }
let installed = false;
let frame = 0;

function redraw() {
  if (frame || !shown) return;
  frame = requestAnimationFrame(() => {
    frame = 0;
    if (!shown) return;
    if (shown.playback.playing) {
      shown.playhead = shown.playback.position();
      shown.view.follow(shown.playhead);
      redraw();
    }
    drawRoll(byId('previewRoll'), shown.notes, shown.view, shown.rows, shown.playhead, shown.beats);
    describeView();
  });
}

// The slider and the roll's own description follow the view.
function describeView() {
  const { notes, beats, view } = shown;
  const scroll = byId('previewScroll');
  scroll.max = String(view.length - view.span);
  scroll.value = String(view.start);
  scroll.setAttribute('aria-valuetext', `${oneDecimal(view.start)} to ${oneDecimal(view.end)} seconds`);
  const tempo = beats ? ` at ${oneDecimal(beats.bpm)} BPM in ${beats.meter.beats}/${beats.meter.unit}` : '';
  const bars = beats ? barsBetween(beats, view.start, view.end) : null;
  byId('previewRoll').setAttribute(
    'aria-label',
    `Piano roll of ${countNotes(notes.count)} over ${oneDecimal(view.length)} seconds${tempo}, ` +
      `showing ${oneDecimal(view.start)} to ${oneDecimal(view.end)} seconds` +
      `${bars ? `, bars ${bars.first} to ${bars.last}` : ''}. ` +
      'Arrow keys, Page Up and Page Down, Home and End move along time; plus and minus zoom.',
  );
}

function setPlayLabel(playing) {
  byId('playPreview').lastChild.textContent = playing ? STOP : PLAY;
}

function stopPlaying() {
  if (!shown?.playback.playing) return;
  shown.playback.stop();
  shown.playhead = shown.playback.position();
  setPlayLabel(false);
  redraw();
}

// Plays from the playhead when it is in view, otherwise from the view's start.
async function startPlaying() {
  const current = shown;
  const { view, playback } = current;
  const from = current.playhead >= view.start && current.playhead < view.end ? current.playhead : view.start;
  const withOriginal = current.original && byId('previewWithOriginal').checked;
  setPlayLabel(true);
  try {
    await playback.start(from, withOriginal ? current.original : null);
  } catch (error) {
    console.error('Preview playback failed', error);
    playback.stop();
    if (shown === current) setPlayLabel(false);
    return;
  }
  redraw();
}

// The end of the notes rewinds, so that the next press plays them from the start.
function ended() {
  shown.playhead = 0;
  shown.view.scrollTo(0);
  setPlayLabel(false);
  redraw();
}

// Ends the preview shown: its playing, its list's filling, its hold on the original file.
function endPreview() {
  if (!shown) return;
  stopPlaying();
  shown.stopFilling();
  shown.observer.disconnect();
  if (shown.original) {
    shown.original.removeAttribute('src');
    URL.revokeObjectURL(shown.originalUrl);
  }
  shown = null;
  byId('notePreview').hidden = true;
  const list = byId('previewNotes');
  list.replaceWith(list.cloneNode(false));
}

// The choice of the original audio: offered only with a file at hand, and usable once the
// browser has found that it can play it.
function offerOriginal(file) {
  const choice = byId('previewOriginalChoice');
  const box = byId('previewWithOriginal');
  choice.hidden = !file;
  box.checked = false;
  box.disabled = true;
  choice.title = '';
  if (!file) return {};
  const originalUrl = URL.createObjectURL(file);
  const original = new Audio();
  original.preload = 'metadata';
  original.addEventListener('loadedmetadata', () => {
    box.disabled = false;
  });
  original.addEventListener('error', () => {
    if (!original.getAttribute('src')) return; // let go by endPreview
    box.disabled = true;
    box.checked = false;
    choice.title = 'This browser cannot play the original file.';
  });
  original.src = originalUrl;
  return { original, originalUrl };
}

function movedBy(change) {
  if (!shown) return false;
  const moved = change(shown.view);
  if (moved) redraw();
  return moved;
}

function onKey(event) {
  const { view } = shown ?? {};
  if (!view) return;
  const moves = {
    ArrowLeft: () => view.scrollBy(-KEY_SCROLL * view.span),
    ArrowRight: () => view.scrollBy(KEY_SCROLL * view.span),
    PageUp: () => view.scrollBy(-view.span),
    PageDown: () => view.scrollBy(view.span),
    Home: () => view.scrollTo(0),
    End: () => view.scrollTo(view.length),
    '+': () => view.zoom(1 / ZOOM_STEP),
    '=': () => view.zoom(1 / ZOOM_STEP),
    '-': () => view.zoom(ZOOM_STEP),
  };
  if (!moves[event.key]) return;
  event.preventDefault();
  movedBy(moves[event.key]);
}

// A wheel moves along time (either axis, for mice and touch pads) and zooms with Ctrl; at either
// end of the result it leaves the wheel to the page, which scrolls on.
function onWheel(event) {
  if (!shown) return;
  const pixels = event.deltaMode === WheelEvent.DOM_DELTA_LINE ? 16 : event.deltaMode === WheelEvent.DOM_DELTA_PAGE ? 400 : 1;
  const roll = byId('previewRoll');
  const moved = event.ctrlKey
    ? movedBy((view) => view.zoom(WHEEL_ZOOM ** (event.deltaY * pixels), timeAt(roll, view, event.clientX)))
    : movedBy((view) => {
        const travel = (Math.abs(event.deltaX) > Math.abs(event.deltaY) ? event.deltaX : event.deltaY) * pixels;
        return view.scrollBy((travel * view.span) / Math.max(1, roll.clientWidth));
      });
  if (moved || event.ctrlKey) event.preventDefault();
}

function install() {
  installed = true;
  const roll = byId('previewRoll');
  roll.addEventListener('keydown', onKey);
  roll.addEventListener('wheel', onWheel, { passive: false });
  roll.addEventListener('click', (event) => {
    if (!shown) return;
    shown.playhead = timeAt(roll, shown.view, event.clientX);
    if (shown.playback.playing) {
      stopPlaying();
      startPlaying();
    }
    redraw();
  });
  new ResizeObserver(redraw).observe(roll);
  // A stored theme other than light or dark follows the system's, which may change meanwhile.
  matchMedia('(prefers-color-scheme: dark)').addEventListener('change', redraw);
  byId('previewScroll').addEventListener('input', (event) => movedBy((view) => view.scrollTo(Number(event.target.value))));
  byId('previewZoomIn').addEventListener('click', () => movedBy((view) => view.zoom(1 / ZOOM_STEP)));
  byId('previewZoomOut').addEventListener('click', () => movedBy((view) => view.zoom(ZOOM_STEP)));
  byId('playPreview').addEventListener('click', () => {
    if (!shown) return;
    if (shown.playback.playing) stopPlaying();
    else startPlaying();
  });
  byId('previewWithOriginal').addEventListener('change', () => {
    if (!shown?.playback.playing) return;
    stopPlaying();
    startPlaying();
  });
}

// Shows the notes of a result's file: `events` and `tempo` as the file holds them (from
// buildMidiFileWithNotes; without a tempo, the default one's), `seconds` the result's length, and
// `originalFile` the audio they came from, when it is at hand. The preview goes in the card after
// `place`, and lasts while `offered` (what offers the file) is shown; a result without notes has
// none.
export function showNotePreview(
  { events, sampleRate, seconds, originalFile = null, tempo = defaultFileTempo() },
  place,
  offered,
) {
  endPreview();
  // The file is offered whatever becomes of its preview.
  try {
    const notes = noteListOf(events, sampleRate, tempo);
    // The file's time is the audio's plus the rest it opens with.
    const file = { beats: beatsOf(tempo), rest: tempo.restSamples / sampleRate };
    if (notes.count > 0 && !offered.hidden) show(notes, file, seconds + file.rest, originalFile, place, offered);
  } catch (error) {
    console.error('Note preview failed', error);
    endPreview();
  }
}

function show(notes, { beats, rest }, seconds, originalFile, place, offered) {
  if (!installed) install();
  const element = byId('notePreview');
  place.after(element);
  const observer = new MutationObserver(() => {
    if (offered.hidden) endPreview();
  });
  observer.observe(offered, { attributes: true, attributeFilter: ['hidden'] });
  const view = new TimeView(Math.max(seconds, notes.lastSeconds));
  shown = {
    notes,
    beats,
    view,
    rows: pitchRows(notes),
    playhead: 0,
    playback: new Playback(notes, view.length, ended, rest),
    observer,
    stopFilling: fillNoteItems(byId('previewNotes'), notes),
    ...offerOriginal(originalFile),
  };
  setPlayLabel(false);
  element.hidden = false;
  drawRoll(byId('previewRoll'), notes, view, shown.rows, shown.playhead, beats);
  describeView();
}

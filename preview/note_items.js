// The preview's notes as a list in the page beside the drawn roll: one item a note, with its MIDI
// number (data-note) and its start in whole milliseconds (data-start-ms), for assistive
// technology and for tests. Every note has its item, so any can be found by reading or searching
// the list; the items of a long result are added a slice at a time after the roll is drawn, so
// that its first picture and the page's answers never wait for tens of thousands of them. The
// list keeps aria-busy until the last slice is in.
import { noteNameFromMidiNote } from '../page/engine/note_math.js';

const SLICE = 2000;

const seconds = (ms) => (ms / 1000).toFixed(2);

// Puts a list of the items of `notes` in place of `old`; returns a function that stops the
// filling, for a result that replaces this one before its list is complete. A fresh list leaves
// the old items to go as one, where taking them out one by one would hold up the page.
export function fillNoteItems(old, notes) {
  const list = old.cloneNode(false);
  list.setAttribute('aria-busy', 'true');
  old.replaceWith(list);
  const names = new Map();
  const nameOf = (note) => {
    if (!names.has(note)) names.set(note, noteNameFromMidiNote(note));
    return names.get(note);
  };
  let next = 0;
  let timer = 0;
  const addSlice = () => {
    const items = document.createDocumentFragment();
    for (const end = Math.min(notes.count, next + SLICE); next < end; next++) {
      const startMs = notes.millisecondsOf(notes.startTick[next]);
      const lengthMs = notes.millisecondsOf(notes.endTick[next]) - startMs;
      const item = document.createElement('li');
      item.dataset.note = notes.note[next];
      item.dataset.startMs = startMs;
      item.textContent = `${nameOf(notes.note[next])} at ${seconds(startMs)} s for ${seconds(lengthMs)} s`;
      items.append(item);
    }
    list.append(items);
    if (next < notes.count) timer = setTimeout(addSlice, 0);
    else list.setAttribute('aria-busy', 'false');
  };
  timer = setTimeout(addSlice, 0);
  return () => clearTimeout(timer);
}

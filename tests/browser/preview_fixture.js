// What the preview shows and what a file holds, in one shape for comparing them: the notes as
// [MIDI note, start in whole milliseconds], in start order.
import { readMidiFile } from './live_fixtures.js';

// The notes a player hears in a file at its tempo: an "on" opens its number (ending it first if
// it sounds), an "off" (or an "on" of velocity 0) closes it; a tick lasts the Set Tempo event's
// microseconds a quarter over the header's ticks a quarter, and a start's exact half millisecond
// goes up.
export function fileNotes(bytes) {
  const { division, metas, events } = readMidiFile(bytes);
  const [high, middle, low] = metas.find((meta) => meta.type === 0x51).data;
  const microsecondsPerQuarter = (high << 16) | (middle << 8) | low;
  const msOf = (tick) => Math.floor((tick * microsecondsPerQuarter) / (division * 1000) + 0.5);
  const notes = [];
  for (const { tick, status, note, velocity } of events) {
    const kind = status & 0xf0;
    if (kind === 0x90 && velocity > 0) notes.push([note, msOf(tick)]);
  }
  return notes;
}

// The preview's notes as its list holds them, once the list is complete.
export async function previewNotes(page) {
  await page.waitForFunction(() => document.getElementById('previewNotes').getAttribute('aria-busy') === 'false');
  return page.evaluate(() =>
    [...document.querySelectorAll('#notePreview [data-note]')].map((item) => [
      Number(item.dataset.note),
      Number(item.dataset.startMs),
    ]),
  );
}

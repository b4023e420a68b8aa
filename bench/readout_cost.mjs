// What the live readout's changes cost the page thread, with no audio and no worker: the page's
// readout and meter are changed on timers in the pattern that the live bench's tone (0.3 s on,
// 0.3 s off) makes the worker post, and the page thread's CPU per second is read from the DevTools
// metrics. Beside the whole pattern: its text changes alone (a note appears, its frequency moves,
// the readout falls silent), its meter changes alone, and the text changes on a page that holds
// nothing but the readout, which is the least any page pays for them. The page, not listening,
// with no change at all, is the floor under every row.
//
// Usage: node bench/readout_cost.mjs      (after cmake --build build --target mivo_page)
// Environment: MIVO_BUILD, MIVO_DIST (as for the browser tests); ROUNDS (default 4), in which the
// rows take turns; SECONDS (default 6) measured per row and round.
import { cpus, loadavg } from 'node:os';
import { launchBrowser, openPage } from '../tests/browser/harness.js';

const ROUNDS = Number(process.env.ROUNDS ?? 4);
const SECONDS = Number(process.env.SECONDS ?? 6);
const CYCLE_MS = 600;

// One cycle of the tone as the page sees it, in ms from the note's appearance: which lines change
// (text) and where the meter goes (level, as the fill's scale).
const CYCLE = [
  { at: 0, text: 'on', level: 0.8 },
  { at: 115, level: 1 },
  { at: 275, text: 'moved', level: 0.9 },
  { at: 320, text: 'silent', level: 0.2 },
  { at: 435, level: 0.005 },
  { at: 550, level: 0.3 },
];

const ROWS = [
  { name: 'the page, not listening, no change', steps: [] },
  { name: 'text and meter, as a tone makes them', steps: CYCLE },
  { name: 'text changes alone', steps: CYCLE.filter((step) => step.text).map(({ at, text }) => ({ at, text })) },
  { name: 'meter changes alone', steps: CYCLE.filter((step) => !step.text) },
  { name: 'text changes alone, the readout the only thing on the page', steps: CYCLE.filter((step) => step.text).map(({ at, text }) => ({ at, text })), alone: true },
];

// In the page: the steps, every cycle, for `ms`, written as the page writes a readout
// (live/listening.js): a text only when it changes, the note's grey state by its class, the meter
// by its fill's scale.
function playCycles({ steps, cycleMs, ms, alone }) {
  const note = document.getElementById('noteReadout');
  const sub = document.getElementById('noteSub');
  const meter = document.getElementById('levelMeter');
  if (alone) document.body.replaceChildren(note.closest('.readout'), meter.parentElement);
  const show = (element, text) => {
    if (element.textContent !== text) element.textContent = text;
  };
  let moved = 0;
  const texts = {
    on: () => ['A4', '440.0 Hz  (+0c)', false],
    moved: () => ['A4', `44${moved++ % 10}.${moved % 7} Hz  (+${moved % 9}c)`, false],
    silent: () => ['--', 'Listening for a single note or voice line...', true],
  };
  for (let start = 0; start < ms; start += cycleMs) {
    for (const { at, text, level } of steps) {
      setTimeout(() => {
        if (text) {
          const [name, line, silent] = texts[text]();
          show(note, name);
          note.classList.toggle('silent', silent);
          show(sub, line);
        }
        if (level !== undefined) meter.style.transform = `scaleX(${level})`;
      }, start + at);
    }
  }
}

const browser = await launchBrowser();
const results = ROWS.map(() => []);
try {
  for (let round = 0; round < ROUNDS; round++) {
    for (const [r, row] of ROWS.entries()) {
      const { page, context } = await openPage(browser);
      // The pointer rests on the listen button, as after the press that started listening.
      const button = await page.locator('#toggleMicBtn').boundingBox();
      await page.mouse.move(button.x + button.width / 2, button.y + button.height / 2);
      const cdp = await context.newCDPSession(page);
      await cdp.send('Performance.enable');
      const metrics = async () => Object.fromEntries((await cdp.send('Performance.getMetrics')).metrics.map((m) => [m.name, m.value]));
      await page.evaluate(playCycles, { steps: row.steps, cycleMs: CYCLE_MS, ms: (SECONDS + 2) * 1000, alone: row.alone });
      await page.waitForTimeout(CYCLE_MS);
      const before = await metrics();
      await page.waitForTimeout(SECONDS * 1000);
      const after = await metrics();
      results[r].push(((after.ThreadTime - before.ThreadTime) / (after.Timestamp - before.Timestamp)) * 1000);
      await context.close();
    }
  }
} finally {
  await browser.close();
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};
const perSecond = (row) => row.steps.length * (1000 / CYCLE_MS);
console.log(`The page thread's CPU, ms per second (median of ${ROUNDS} rounds of ${SECONDS} s), with the readout changed as a tone of 0.3 s on, 0.3 s off changes it.`);
console.log(`Load average at the end: ${loadavg().map((l) => l.toFixed(1)).join(' ')} on ${cpus().length} cores.\n`);
console.log('changes/s   page CPU   per change   row');
const floor = median(results[0]);
for (const [r, row] of ROWS.entries()) {
  const cpu = median(results[r]);
  const each = row.steps.length ? ((cpu - floor) / perSecond(row)).toFixed(2).padStart(8) : '       –';
  console.log(`${perSecond(row).toFixed(1).padStart(8)}   ${cpu.toFixed(1).padStart(8)}   ${each}     ${row.name}`);
}

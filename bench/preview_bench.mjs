// The note preview of a two-hour result in headless Chromium, on the served page: the time from
// the call that shows it to its first drawn frame, the cost of one drawing of the roll as it
// scrolls (at the first zoom, and zoomed out to the whole result, where every note is in view),
// and the frame intervals while the wheel scrolls it, with the frames dropped among them.
//
// Usage: node bench/preview_bench.mjs            (after cmake --build build --target mivo_page)
// Environment: MIVO_BUILD, MIVO_DIST (as for the browser tests); EVENTS, a file of note events as
// `mivo-convert --events` writes them (JSON lines with sampleIndex), with RATE their sample rate
// (default 44100), in place of the built-in two-hour result; SHOWS (default 10) and FRAMES
// (default 300), how many times each is measured.
//
// The built-in result is shaped like a conversion of two hours of quick melody: notes of 0.05 to
// 0.35 s walking over three octaves, rests between phrases and a short stray note now and then,
// about 40,000 notes. The machine's load average is printed beside the figures.
import { readFile } from 'node:fs/promises';
import { loadavg } from 'node:os';
import { launchBrowser, openPage, pendingMidi } from '../tests/browser/harness.js';
import { pageModulesScript } from '../tests/browser/engine_in_page.js';

const RATE = Number(process.env.RATE ?? 44100);
const SHOWS = Number(process.env.SHOWS ?? 10);
const FRAMES = Number(process.env.FRAMES ?? 300);
const HOURS = 2;

function twoHourResult() {
  const events = [];
  let seed = 7;
  const random = () => ((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648);
  let note = 60;
  let at = 0.5;
  while (at < HOURS * 3600) {
    if (random() < 0.04) at += 0.5 + 2 * random(); // a rest between phrases
    note = Math.min(84, Math.max(48, note + Math.round((random() - 0.5) * 6)));
    const length = random() < 0.08 ? 0.03 : 0.05 + 0.3 * random() ** 2;
    events.push({ type: 'on', note, velocity: 60 + Math.round(50 * random()), sampleIndex: Math.round(at * RATE) });
    events.push({ type: 'off', note, sampleIndex: Math.round((at + length) * RATE) });
    at += length + 0.02 * random();
  }
  return events;
}

async function eventsToShow() {
  if (!process.env.EVENTS) return twoHourResult();
  const lines = (await readFile(process.env.EVENTS, 'utf8')).split('\n').filter(Boolean);
  return lines.map((line) => JSON.parse(line));
}

const previewScript = await pageModulesScript(
  `
    export { showNotePreview } from './preview/note_preview.js';
    export { drawRoll, pitchRows } from './preview/roll_drawing.js';
    export { noteListOf } from './preview/note_list.js';
    export { TimeView } from './preview/time_view.js';`,
  'mivoPreview',
);

const stats = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  return { median: at(0.5), p95: at(0.95), max: sorted.at(-1) };
};
const ms = (value) => `${value.toFixed(2)} ms`;
const line = (label, { median, p95, max }) => console.log(`${label.padEnd(46)} median ${ms(median)}  p95 ${ms(p95)}  max ${ms(max)}`);

const events = await eventsToShow();
const browser = await launchBrowser();
try {
  // A page with the preview's modules and the result shown once.
  const showOnce = async () => {
    const opened = await openPage(browser, { initScripts: [pendingMidi] });
    await opened.page.addScriptTag({ content: previewScript });
    const notes = await opened.page.evaluate(
      ({ events, rate }) => {
        const result = document.getElementById('fileResult');
        const offered = document.getElementById('downloadMidiBtn');
        for (const element of [result, offered, document.getElementById('fileActions')]) element.hidden = false;
        window.showResult = () =>
          window.mivoPreview.showNotePreview({ events, sampleRate: rate, seconds: 0 }, result, offered);
        window.showResult();
        document.getElementById('notePreview').scrollIntoView();
        return events.filter((event) => event.type === 'on').length;
      },
      { events, rate: RATE },
    );
    return { ...opened, notes };
  };
  const first = await showOnce();
  let { page } = first;
  console.log(`${first.notes} notes over ${(events.at(-1).sampleIndex / RATE / 3600).toFixed(2)} h, ${RATE} Hz`);

  // From the call to the frame that shows it: the call itself builds the notes and draws the roll.
  const shows = await page.evaluate(async (count) => {
    const calls = [];
    const frames = [];
    for (let k = 0; k < count; k++) {
      await new Promise((resolve) => setTimeout(resolve, 50));
      const start = performance.now();
      window.showResult();
      calls.push(performance.now() - start);
      await new Promise((resolve) => requestAnimationFrame(() => resolve()));
      frames.push(performance.now() - start);
    }
    return { calls, frames };
  }, SHOWS);
  line('show: the call (notes built, roll drawn)', stats(shows.calls));
  line('show: to the next frame', stats(shows.frames));

  // One drawing of the roll per scroll step, at the first zoom and with the whole result in view.
  const draws = await page.evaluate(
    ({ events, rate, frames }) => {
      const { drawRoll, noteListOf, pitchRows, TimeView } = window.mivoPreview;
      const canvas = document.getElementById('previewRoll');
      const list = noteListOf(events, rate);
      const rows = pitchRows(list);
      const timed = (view, step) => {
        const times = [];
        for (let k = 0; k < frames; k++) {
          view.scrollBy(step);
          const start = performance.now();
          drawRoll(canvas, list, view, rows, view.start);
          times.push(performance.now() - start);
        }
        return times;
      };
      const first = new TimeView(list.lastSeconds);
      const whole = new TimeView(list.lastSeconds);
      whole.zoom(Infinity);
      const wholeTimes = timed(whole, 0);
      return { first: timed(first, first.span / 30), whole: wholeTimes, span: first.span };
    },
    { events, rate: RATE, frames: FRAMES },
  );
  line(`draw, ${draws.span} s in view, scrolling`, stats(draws.first));
  line('draw, the whole result in view', stats(draws.whole));

  // The wheel, as a user turns it over the roll of a page that has shown the result once (the
  // lists of the repeated shows above are garbage that the browser collects in pauses of its
  // own), once the list is complete: frame intervals while it scrolls, beside those of the same
  // round trips of input that move nothing (the pointer moved over the roll), which show what the
  // headless browser and its driver drop by themselves.
  await first.context.close();
  ({ page } = await showOnce());
  await page.waitForFunction(() => document.getElementById('previewNotes').getAttribute('aria-busy') === 'false');
  await page.hover('#previewRoll');
  const box = await page.locator('#previewRoll').boundingBox();
  const framesDuring = async (input) => {
    await page.evaluate(() => {
      // Tasks of 50 ms or more on the page's thread: the page's own share of any dropped frame.
      window.longTasks = [];
      window.taskWatch?.disconnect();
      window.taskWatch = new PerformanceObserver((list) => window.longTasks.push(...list.getEntries().map((entry) => entry.duration)));
      window.taskWatch.observe({ type: 'longtask' });
      const times = (window.frameTimes = []);
      const record = (time) => {
        times.push(time);
        if (window.frameTimes === times) requestAnimationFrame(record);
      };
      requestAnimationFrame(record);
    });
    for (let k = 0; k < FRAMES; k++) await input(k);
    return page.evaluate(() => {
      const times = window.frameTimes;
      window.frameTimes = null;
      window.taskWatch.disconnect();
      return { intervals: times.slice(1).map((time, i) => time - times[i]), longTasks: window.longTasks };
    });
  };
  const report = (label, { intervals, longTasks }) => {
    const frame = stats(intervals).median;
    const dropped = intervals.filter((interval) => interval > 1.5 * frame).length;
    line(`${label}: ${intervals.length} frames`, stats(intervals));
    const tasks = longTasks.length ? ` (${longTasks.map((duration) => duration.toFixed(0)).join(', ')} ms)` : '';
    console.log(`  frames dropped (an interval over 1.5 frames): ${dropped}; the page's tasks of 50 ms or more: ${longTasks.length}${tasks}`);
  };
  report('pointer moved, nothing scrolls', await framesDuring((k) => page.mouse.move(box.x + 40 + (k % 200), box.y + 60)));
  report('wheel scrolling the roll', await framesDuring(() => page.mouse.wheel(0, 40)));
  const view = await page.getAttribute('#previewRoll', 'aria-label');
  console.log('after the wheel:', view.replace(/\. Arrow.*/, '.'));
  console.log('load average (1, 5, 15 min):', loadavg().map((load) => load.toFixed(2)).join(' '));
} finally {
  await browser.close();
}

// The bar and beat lines of the preview's roll for a file with a time signature: every beat while
// beats are far enough apart, bars on the meter's beats, and, zoomed far out, fewer bars, so that
// lines and bar numbers stay apart and a long file costs no more lines than the roll's width.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { beatsOf, forEachBarLine } from '../../preview/bar_lines.js';

// A file's tempo as the engine gives it: 480 ticks a quarter, whole microseconds a quarter.
function tempoAt(bpm, beats, unit) {
  const microsecondsPerQuarter = Math.round(60e6 / bpm);
  const ticksPerSecond = (480 * 1e6) / microsecondsPerQuarter;
  return { bpm, ticksPerSecond, ticksPerQuarter: 480, microsecondsPerQuarter, meter: { beats, unit }, restSamples: 0 };
}

function linesOf(tempo, from, to, perSecond) {
  const lines = [];
  const visit = (seconds, isBar, number) => lines.push({ seconds, isBar, number });
  forEachBarLine(beatsOf(tempo), from, to, perSecond, visit);
  return lines;
}

test('zoomed in, every beat has its line and every bar its number: eighths in 6/8, quarters in 3/4', () => {
  // The beats' lengths as the files' tempo events hold them: 600000 and 666667 microseconds a quarter.
  const cases = [
    { tempo: tempoAt(100, 6, 8), beat: 0.3, perBar: 6 },
    { tempo: tempoAt(90, 3, 4), beat: 0.666667, perBar: 3 },
  ];
  for (const { tempo, beat, perBar } of cases) {
    const lines = linesOf(tempo, 0, 9.9, 100);
    const expected = Array.from({ length: Math.floor(9.9 / beat) + 1 }, (_, k) => ({
      isBar: k % perBar === 0,
      number: k % perBar === 0 ? k / perBar + 1 : null,
    }));
    assert.deepEqual(lines.map(({ isBar, number }) => ({ isBar, number })), expected);
    for (const [k, { seconds }] of lines.entries()) {
      assert.ok(Math.abs(seconds - k * beat) < 1e-6, `line ${k} at ${seconds}`);
    }
  }
});

test('a view inside the file starts with the first line in it, numbered as its bar', () => {
  const lines = linesOf(tempoAt(120, 4, 4), 9.9, 12.1, 100);
  assert.deepEqual(
    lines.map(({ seconds, number }) => [Number(seconds.toFixed(3)), number]),
    [[10, 6], [10.5, null], [11, null], [11.5, null], [12, 7]],
  );
});

test('two hours in view on 600 pixels: bars only, far enough apart, and fewer still numbered', () => {
  const width = 600;
  for (const tempo of [tempoAt(300, 2, 4), tempoAt(60, 6, 8), tempoAt(20, 4, 4)]) {
    const perSecond = width / 7200;
    const lines = linesOf(tempo, 0, 7200, perSecond);
    assert.ok(lines.length > 1 && lines.length <= width / 6 + 1, `${lines.length} lines at ${tempo.bpm} bpm`);
    assert.ok(lines.every(({ isBar }) => isBar));
    const gaps = (times) => times.slice(1).map((time, i) => (time - times[i]) * perSecond);
    assert.ok(Math.min(...gaps(lines.map(({ seconds }) => seconds))) >= 6);
    const numbered = lines.filter(({ number }) => number !== null);
    assert.equal(numbered[0].number, 1);
    assert.ok(Math.min(...gaps(numbered.map(({ seconds }) => seconds))) >= 56);
  }
});

// The tempo, time signature and grid of More Options, driven as a user drives them: the converted
// test melody's file is mivo-convert's for the same options, and Find writes it again as
// mivo-convert's --tempo auto does, or says that no steady beat was found; the preview shows the
// file's notes at its tempo, over its bars and beats, and plays the original audio in step.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdtemp, readFile } from 'node:fs/promises';
import { basename, join } from 'node:path';
import { promisify } from 'node:util';
import { BUILD } from './harness.js';
import { tones } from './live_fixtures.js';
import { melodyFixture } from './melody_fixture.js';
import { fileNotes, previewNotes } from './preview_fixture.js';
import { writeFloatWav } from './wav.js';

const run = promisify(execFile);
const CONVERT = process.env.MIVO_CONVERT ?? join(BUILD, 'tools/mivo_convert/mivo-convert');
const RATE = 44100; // the headless context's rate: no resampling, so the native bytes must match

const fixture = melodyFixture('mivo-tempo-page-', RATE);

// mivo-convert's file for the melody with these options, and what it said.
async function nativeFile(options, wav = fixture.melodyWav) {
  const out = await mkdtemp(join(fixture.dir, 'native-'));
  const { stdout } = await run(CONVERT, [...options, '-o', out, wav]);
  return { bytes: await readFile(join(out, basename(wav, '.wav') + '.mid')), said: stdout };
}

// Sets More Options' tempo controls, converts the file and returns the offered file's bytes.
async function convertFile(page, wav, { tempo = '120', meter = '4/4', grid = 'off', strength = '100' } = {}) {
  await page.fill('#tempo', tempo);
  await page.selectOption('#meter', meter);
  await page.selectOption('#quantize', grid);
  await page.fill('#quantizeStrength', strength);
  await page.setInputFiles('#fileInput', wav);
  await page.click('#convertBtn');
  await page.waitForFunction(() => !document.getElementById('fileResult').hidden, null, { timeout: 60000 });
  return downloadedBytes(page);
}

async function downloadedBytes(page) {
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#downloadMidiBtn')]);
  return readFile(await download.path());
}

describe('the converted file is mivo-convert\'s for the same tempo, meter and grid', () => {
  const cases = [
    { label: 'the defaults: every byte as without options', controls: {}, options: [] },
    {
      label: '90 bpm in 3/4 on a 1/16 grid at 75 %',
      controls: { tempo: '90', meter: '3/4', grid: '1/16', strength: '75' },
      options: ['--tempo', '90', '--meter', '3/4', '--quantize', '1/16', '--strength', '75'],
    },
    {
      label: 'a 1/8 triplet grid at 120 in 6/8',
      controls: { meter: '6/8', grid: '1/8T' },
      options: ['--meter', '6/8', '--quantize', '1/8T'],
    },
  ];
  for (const { label, controls, options } of cases) {
    test(label, async () => {
      const native = await nativeFile(options);
      const { page } = await fixture.open();
      assert.deepEqual(await convertFile(page, fixture.melodyWav, controls), native.bytes);
    });
  }

  test('a tempo and grid give another file than the defaults', async () => {
    const plain = await nativeFile([]);
    const placed = await nativeFile(['--tempo', '90', '--meter', '3/4', '--quantize', '1/16', '--strength', '75']);
    assert.notDeepEqual(placed.bytes, plain.bytes);
  });
});

// Sixteen eighth notes at 100 bpm, each sounding for most of its eighth, after a quarter second
// of silence: a steady beat whose first falls after the file's start. flipAt(n), where given, is
// where in note n (0 to 1) its pitch jumps an octave for 50 ms: a blip of the kind a take holds,
// at no steady place in the beat.
function steadyEighths(flipAt = null) {
  const eighth = 60 / 100 / 2;
  const pitches = [220, 277.18, 329.63, 440, 329.63, 277.18, 220, 246.94, 293.66, 369.99, 293.66, 246.94];
  const samples = new Float32Array(Math.round((0.25 + 16 * eighth + 0.5) * RATE));
  const length = Math.round(0.8 * eighth * RATE);
  for (let n = 0; n < 16; n++) {
    const start = Math.round((0.25 + n * eighth) * RATE);
    const frequency = pitches[n % pitches.length];
    const flip = flipAt ? Math.round(flipAt(n) * length) : length;
    let phase = 0;
    for (let i = 0; i < length; i++) {
      samples[start + i] = 0.4 * Math.sin(phase);
      phase += (2 * Math.PI * (i >= flip && i < flip + 0.05 * RATE ? 2 : 1) * frequency) / RATE;
    }
  }
  return samples;
}

describe('Find, after a conversion', () => {
  test('on a steady beat: the field holds the tempo found and the file is --tempo auto\'s', async () => {
    const wav = join(fixture.dir, 'steady.wav');
    await writeFloatWav(wav, steadyEighths(), RATE);
    const native = await nativeFile(['--tempo', 'auto'], wav);
    assert.match(native.said, /Tempo 100\.0 bpm/);
    const { page } = await fixture.open();
    assert.equal(await page.isDisabled('#findTempoBtn'), true);
    await convertFile(page, wav, { tempo: '133.3' });
    await page.click('#findTempoBtn');
    assert.match(await page.textContent('#tempoStatus'), /^Found 100\.0 BPM, \d+ % sure/);
    assert.equal(await page.inputValue('#tempo'), '100.0');
    assert.deepEqual(await downloadedBytes(page), native.bytes);
  });

  test('with Clean Up Notes off, on eighths each broken by a blip: the tempo of the notes cleaned up, the file the notes as converted', async () => {
    const wav = join(fixture.dir, 'blips.wav');
    await writeFloatWav(wav, steadyEighths((n) => 0.35 + (0.25 * ((n * 7) % 11)) / 10), RATE);
    // Each blip is two more onsets in the file, off the beat.
    const native = await nativeFile(['--tempo', 'auto'], wav);
    assert.match(native.said, /: 48 notes detected over [\d.]+s\. Tempo 100\.0 bpm/);
    const { page } = await fixture.open();
    await convertFile(page, wav, { tempo: '133.3' });
    await page.click('#findTempoBtn');
    assert.match(await page.textContent('#tempoStatus'), /^Found 100\.0 BPM/);
    assert.deepEqual(await downloadedBytes(page), native.bytes);
  });

  test('on the test melody, which has none: it says so and leaves the field and the file', async () => {
    const native = await nativeFile(['--tempo', 'auto']);
    assert.match(native.said, /No steady beat found/);
    const { page } = await fixture.open();
    const before = await convertFile(page, fixture.melodyWav, { tempo: '133.3' });
    await page.click('#findTempoBtn');
    assert.equal(await page.textContent('#tempoStatus'), 'No steady beat found in these notes; the tempo is left as it was.');
    assert.equal(await page.inputValue('#tempo'), '133.3');
    assert.deepEqual(await downloadedBytes(page), before);
  });
});

describe("the preview shows the file's notes at its tempo, over its bars and beats", () => {
  const rollLabel = (page) => page.getAttribute('#previewRoll', 'aria-label');

  test('at 90 bpm in 3/4 on a 1/16 grid: the notes and start times the file holds', async () => {
    const { page } = await fixture.open();
    const bytes = await convertFile(page, fixture.melodyWav, { tempo: '90', meter: '3/4', grid: '1/16' });
    const fromFile = fileNotes(bytes);
    assert.ok(fromFile.length >= 5, `${fromFile.length} notes`);
    assert.deepEqual(await previewNotes(page), fromFile);
    const described = / over [\d.]+ seconds at 90\.0 BPM in 3\/4, showing 0\.0 to [\d.]+ seconds, bars 1 to 2\. /;
    assert.match(await rollLabel(page), described);
  });

  test("after Find: the file written again, opening with its rest, and the original audio in step", async () => {
    const wav = join(fixture.dir, 'steady for the preview.wav');
    const samples = steadyEighths();
    await writeFloatWav(wav, samples, RATE);
    const { page } = await fixture.open();
    await convertFile(page, wav, { tempo: '133.3' });
    const typed = await previewNotes(page);
    await page.click('#findTempoBtn');
    const found = await previewNotes(page);
    assert.deepEqual(found, fileNotes(await downloadedBytes(page)));
    assert.match(await rollLabel(page), / at 100\.0 BPM in 4\/4, /);
    // The rest moves every note by the same time: the tempo typed put the audio's start at 0.
    const rest = (found[0][1] - typed[0][1]) / 1000;
    assert.ok(rest > 0.05, `a rest of ${rest} s`);
    assert.equal(found.length, typed.length);
    for (const [i, [note, ms]] of found.entries()) {
      assert.equal(note, typed[i][0]);
      assert.ok(Math.abs(ms - typed[i][1] - rest * 1000) <= 2, `note ${i} at ${ms} ms, before at ${typed[i][1]} ms`);
    }

    // Played from 3 s of the file with the original audio, the audio starts at 3 s less the rest.
    await page.waitForFunction(() => !document.getElementById('previewWithOriginal').disabled);
    await page.click('#previewWithOriginal');
    await page.evaluate(
      ({ at, span }) => {
        const play = HTMLMediaElement.prototype.play;
        HTMLMediaElement.prototype.play = function () {
          window.originalStartedAt = this.currentTime;
          window.originalElement = this;
          return play.call(this);
        };
        // A click on the roll at that time (right of the note names' 30 px) puts the playhead there.
        const roll = document.getElementById('previewRoll');
        const box = roll.getBoundingClientRect();
        const clientX = box.left + roll.clientLeft + 30 + ((roll.clientWidth - 30) * at) / span;
        roll.dispatchEvent(new MouseEvent('click', { clientX, clientY: box.top + 10, bubbles: true }));
        document.getElementById('playPreview').click();
      },
      { at: 3, span: samples.length / RATE + rest },
    );
    await page.waitForFunction(() => window.originalElement);
    const startedAt = await page.evaluate(() => window.originalStartedAt);
    assert.ok(Math.abs(startedAt - (3 - rest)) < 0.03, `the audio started at ${startedAt} s, the rest is ${rest} s`);
    await page.click('#playPreview');
    await page.waitForFunction(() => window.originalElement.paused);
  });

  // Four seconds of notes, so that the roll shows 0 to 4 s; at 150 bpm a quarter is 0.4 s, and the
  // seconds grid (a line a second) has no line at any time below.
  const cases = [
    { label: '4/4: a bar of four quarters', meter: '4/4', bar: 1.6, beat: 1.2, between: 1.4 },
    { label: '6/8: a bar of six eighths, three quarters long', meter: '6/8', bar: 1.2, beat: 1.4, between: 1.3 },
  ];
  for (const { label, meter, bar, beat, between } of cases) {
    test(`at 150 bpm in ${label}, the roll draws bar lines stronger than beat lines; by default, seconds`, async () => {
      const wav = join(fixture.dir, 'four seconds.wav');
      await writeFloatWav(wav, tones([[440, 1], [0, 0.5], [523.25, 1.5], [0, 1]], { sampleRate: RATE }), RATE);
      const { page } = await fixture.open();
      // The colour of the roll's top row, which holds no note, at each time, with the view at 0 to 4 s.
      const coloursAt = (times) =>
        page.evaluate((at) => {
          const roll = document.getElementById('previewRoll');
          const ratio = roll.width / roll.clientWidth;
          const g = roll.getContext('2d');
          return at.map((seconds) => {
            const x = Math.round(30 + ((roll.clientWidth - 30) * seconds) / 4);
            return [...g.getImageData(Math.floor((x + 0.5) * ratio), 2 * ratio, 1, 1).data];
          });
        }, times);

      await convertFile(page, wav, { tempo: '150', meter });
      assert.match(await rollLabel(page), new RegExp(` at 150\\.0 BPM in ${meter}, showing 0\\.0 to 4\\.0 seconds, `));
      const [atBar, atBeat, atNothing] = await coloursAt([bar, beat, between]);
      const contrast = (colour) => colour.reduce((sum, value, i) => sum + Math.abs(value - atNothing[i]), 0);
      const seen = `bar ${atBar}, beat ${atBeat}, between ${atNothing}`;
      assert.ok(contrast(atBar) > contrast(atBeat) && contrast(atBeat) > 0, seen);

      await convertFile(page, wav);
      assert.match(await rollLabel(page), /over 4\.0 seconds, showing 0\.0 to 4\.0 seconds\. /);
      assert.deepEqual(await coloursAt([bar, between]), [atNothing, atNothing]);
    });
  }
});

test('a tempo or strength outside its range, or no number, is put back in it and the status line says so', async () => {
  const { page } = await fixture.open();
  const cases = [
    { id: 'tempo', typed: '400', held: '300', says: 'The tempo is 20 to 300 BPM; it is set to 300.' },
    { id: 'tempo', typed: '5', held: '20', says: 'The tempo is 20 to 300 BPM; it is set to 20.' },
    { id: 'tempo', typed: '', held: '120', says: 'The tempo is 20 to 300 BPM; it is set to 120.' },
    { id: 'quantizeStrength', typed: '-3', held: '0', says: 'The strength is 0 to 100 %; it is set to 0.' },
  ];
  for (const { id, typed, held, says } of cases) {
    await page.fill(`#${id}`, typed);
    await page.dispatchEvent(`#${id}`, 'change');
    assert.deepEqual([await page.inputValue(`#${id}`), await page.textContent('#tempoStatus')], [held, says]);
  }
  await page.fill('#tempo', '90.0');
  await page.dispatchEvent('#tempo', 'change');
  assert.equal(await page.inputValue('#tempo'), '90.0');
});

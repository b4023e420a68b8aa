// The tempo, time signature and grid of More Options, driven as a user drives them: the converted
// test melody's file is mivo-convert's for the same options, and Find writes it again as
// mivo-convert's --tempo auto does, or says that no steady beat was found.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdtemp, readFile } from 'node:fs/promises';
import { basename, join } from 'node:path';
import { promisify } from 'node:util';
import { BUILD } from './harness.js';
import { melodyFixture } from './melody_fixture.js';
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
// of silence: a steady beat whose first falls after the file's start.
function steadyEighths() {
  const eighth = 60 / 100 / 2;
  const pitches = [220, 277.18, 329.63, 440, 329.63, 277.18, 220, 246.94, 293.66, 369.99, 293.66, 246.94];
  const samples = new Float32Array(Math.round((0.25 + 16 * eighth + 0.5) * RATE));
  for (let n = 0; n < 16; n++) {
    const start = Math.round((0.25 + n * eighth) * RATE);
    const frequency = pitches[n % pitches.length];
    for (let i = 0; i < Math.round(0.8 * eighth * RATE); i++) {
      samples[start + i] = 0.4 * Math.sin((2 * Math.PI * frequency * i) / RATE);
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

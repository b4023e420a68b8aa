// A WAV file exactly as long as the browser's decoder takes is decoded whole, as every file was
// before long files were streamed, and converts as a short file with the same start does. It
// lasts 1.7 hours at the context's rate (so the decoder does not resample), a few seconds of
// sox's audio and a sparse tail of silence; decoding it holds about 4 GB for a minute.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { DECODER_MOST_FRAMES } from '../../conversion/decoder_limit.js';
import { countDecodes } from './decode_count.js';
import { launchBrowser, openPage, pendingMidi } from './harness.js';
import { makeLongWav } from './long_wav.js';

const CONTEXT_RATE = 44100; // headless Chromium's

let browser;
let dir;
before(async () => {
  dir = await mkdtemp(join(tmpdir(), 'mivo-decoder-limit-'));
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  if (dir) await rm(dir, { recursive: true, force: true });
});

async function convertInPage(page, path) {
  await page.setInputFiles('#fileInput', path);
  await page.click('#convertBtn');
  await page.waitForFunction(() => !document.getElementById('fileResult').hidden, null, { timeout: 0 });
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#downloadMidiBtn')]);
  return { result: await page.textContent('#fileResult'), bytes: await readFile(await download.path()) };
}

test('a WAV file at the decoder limit is decoded whole and converts as before', async () => {
  const melody = ['synth', '0.8', 'sine', '220', ':', 'synth', '0.6', 'sine', '330', ':', 'synth', '0.7', 'sine', '147'];
  const args = ['-n', '-r', String(CONTEXT_RATE), '-c', '1', '-b', '16', '%', ...melody];
  const long = join(dir, 'at-limit.wav');
  const short = join(dir, 'short.wav');
  await makeLongWav(long, args, { frames: DECODER_MOST_FRAMES });
  await makeLongWav(short, args, { frames: 10 * CONTEXT_RATE });
  const { page } = await openPage(browser, { initScripts: [pendingMidi, countDecodes] });
  const before = await convertInPage(page, short);
  const converted = await convertInPage(page, long);
  assert.equal(await page.evaluate(() => window.decoded), 2);
  assert.equal(converted.result, `3 notes detected over ${(DECODER_MOST_FRAMES / CONTEXT_RATE).toFixed(1)}s.`);
  assert.deepEqual(converted.bytes, before.bytes);
});

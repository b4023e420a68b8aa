// The engine in the page (wasm) and the native engine (mivo-convert) agree bit for bit, on float
// samples (the wide kernels) and on 16-bit samples (the exact integer paths). The 16-bit samples
// travel in a float file, which the page's decoder keeps exact; a 16-bit file it would not
// (decoded_16bit.test.js).
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { installEngine } from './engine_in_page.js';
import { BUILD, launchBrowser, openPage } from './harness.js';
import { testMelody, writeFloatWav } from './wav.js';

const run = promisify(execFile);
const convert = process.env.MIVO_CONVERT ?? join(BUILD, 'tools/mivo_convert/mivo-convert');
const jsonLines = (text) => text.trim().split('\n').filter(Boolean).map((line) => JSON.parse(line));

let browser;
let page;
let dir;
before(async () => {
  browser = await launchBrowser();
  ({ page } = await openPage(browser));
  await installEngine(page);
  dir = await mkdtemp(join(tmpdir(), 'mivo-crosscheck-'));
});
after(async () => {
  await browser?.close();
  if (dir) await rm(dir, { recursive: true, force: true });
});

// The melody as a 16-bit file holds it: every sample on the grid 2^-15.
const sixteenBit = (samples) => samples.map((s) => Math.max(-32768, Math.min(32767, Math.round(s * 32768))) / 32768);

for (const sampleRate of [44100, 48000, 96000, 22050]) {
  for (const [kind, melody] of [['float', testMelody], ['16-bit', (rate) => sixteenBit(testMelody(rate))]]) {
    test(`hop results and note events match mivo-convert at ${sampleRate} Hz, ${kind} samples`, async () => {
      const samples = melody(sampleRate);
      const wav = join(dir, `melody-${kind}-${sampleRate}.wav`);
      await writeFloatWav(wav, samples, sampleRate);
      const nativeHops = jsonLines((await run(convert, ['--hops', wav], { maxBuffer: 1 << 28 })).stdout);
      const nativeEvents = jsonLines((await run(convert, ['--events', wav])).stdout);

      // Blocks of 2048, as live listening pushes them, so the block index is turned into a position.
      const inPage = await page.evaluate(
        ({ samples, sampleRate }) => {
          const { PitchDetector, NoteTracker, settingsFromControls } = window.mivoEngine;
          const detector = new PitchDetector();
          detector.prepare(sampleRate);
          const tracker = new NoteTracker();
          tracker.setSettings(settingsFromControls(0.5, -40, 0, 1, false, 100));
          const hops = [];
          const events = [];
          const all = Float32Array.from(samples);
          for (let start = 0; start < all.length; start += 2048) {
            detector.pushSamples(all.subarray(start, start + 2048), (hop, index) => {
              const pos = start + index;
              hops.push({ pos, ...hop });
              tracker.processHop(
                hop,
                (note, velocity) => events.push({ type: 'on', note, velocity, sampleIndex: pos, seconds: pos / sampleRate }),
                (note) => events.push({ type: 'off', note, sampleIndex: pos, seconds: pos / sampleRate }),
              );
            });
          }
          tracker.allNotesOff((note) =>
            events.push({ type: 'off', note, sampleIndex: all.length, seconds: all.length / sampleRate }),
          );
          return { hops, events };
        },
        { samples: Array.from(samples), sampleRate },
      );

      assert.equal(inPage.hops.length, nativeHops.length);
      assert.ok(nativeHops.some((hop) => hop.hasPitch) && nativeHops.some((hop) => !hop.hasPitch));
      inPage.hops.forEach((hop, k) => assert.deepEqual(hop, nativeHops[k], `hop ${k}`));
      assert.ok(nativeEvents.length >= 6, 'the melody gives notes');
      assert.deepEqual(inPage.events, nativeEvents);
    });
  }
}

test('buildMidiFile gives the bytes mivo-convert writes', async () => {
  const wav = join(dir, 'file-bytes.wav');
  await writeFloatWav(wav, testMelody(44100), 44100);
  await run(convert, ['--channel', '10', '-o', dir, wav]);
  const nativeBytes = await readFile(join(dir, 'file-bytes.mid'));
  const events = jsonLines((await run(convert, ['--channel', '10', '--events', wav])).stdout);
  const pageBytes = await page.evaluate(
    (events) => Array.from(window.mivoEngine.buildMidiFile(events, 44100, { midiChannel: 10 })),
    events,
  );
  assert.deepEqual(Buffer.from(pageBytes), nativeBytes);
});

test('the engine module needs nothing from the page', async () => {
  const wasm = await readFile(join(BUILD, 'wasm/mivo_engine.wasm'));
  assert.deepEqual(WebAssembly.Module.imports(new WebAssembly.Module(wasm)), []);
});

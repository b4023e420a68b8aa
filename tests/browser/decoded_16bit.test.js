// Which kernel the page's conversion takes for a 16-bit WAV. The engine's exact integer path needs
// samples on one grid 2^-k, as mivo-convert's reader gives 16-bit files (m / 32768). Chromium's
// decoder gives a negative sample m as m / 32768 but a positive one near m / 32767, off the grid,
// so in the page such files take the wide kernel. The page analyses what the decoder gives; this
// records it, so that a change in the browser's decoding shows here.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { installEngine } from './engine_in_page.js';
import { launchBrowser, openPage } from './harness.js';
import { monoWavHeader } from './wav.js';

const RATE = 44100;

let browser;
let page;
before(async () => {
  browser = await launchBrowser();
  ({ page } = await openPage(browser));
  await installEngine(page);
});
after(() => browser?.close());

// One second of 16-bit noise over the whole range, with no silence: every window holds positive
// and negative samples. Returns the integers and the mono 16-bit PCM WAV that holds them.
function sixteenBitNoise() {
  const values = new Int16Array(RATE);
  let seed = 2024;
  for (let i = 0; i < values.length; i++) {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    values[i] = Math.floor((seed / 2147483648) * 65536) - 32768;
  }
  const data = Buffer.alloc(values.length * 2);
  values.forEach((v, i) => data.writeInt16LE(v, i * 2));
  const wav = Buffer.concat([monoWavHeader({ format: 1, bitsPerSample: 16, sampleRate: RATE, dataLength: data.length }), data]);
  return { values, wav };
}

test("a 16-bit WAV as Chromium decodes it takes the wide kernel; the same integers on the grid take the integer path", async () => {
  const { values, wav } = sixteenBitNoise();
  const outcome = await page.evaluate(
    async ({ values, wav }) => {
      const { convertMix, mixOfBuffer, settingsFromControls } = window.mivoEngine;
      const settings = settingsFromControls(0.5, -40, 0, 1, false, 100);
      const context = new AudioContext({ sampleRate: values.length });
      const decoded = await context.decodeAudioData(Uint8Array.from(wav).buffer);
      await context.close();
      const samples = decoded.getChannelData(0);
      const offGrid = { positive: 0, negative: 0 };
      samples.forEach((s, i) => {
        if (s !== values[i] / 32768) offGrid[values[i] > 0 ? 'positive' : 'negative']++;
      });

      const onGrid = new AudioBuffer({ length: values.length, sampleRate: decoded.sampleRate });
      onGrid.copyToChannel(Float32Array.from(values, (v) => v / 32768), 0);
      const hops = Math.floor((values.length - 2048) / 512) + 1;
      return {
        positives: values.filter((v) => v > 0).length,
        offGrid,
        hops,
        decodedIntegerHops: (await convertMix(mixOfBuffer(decoded), settings, null, 2)).integerPathHops,
        onGridIntegerHops: (await convertMix(mixOfBuffer(onGrid), settings, null, 2)).integerPathHops,
      };
    },
    { values: Array.from(values), wav: Array.from(wav) },
  );
  const changed = "Chromium's decoder changed: bring the README's words on the integer path in the page up to date";
  assert.deepEqual(outcome.offGrid, { positive: outcome.positives, negative: 0 }, changed);
  assert.equal(outcome.decodedIntegerHops, 0, changed);
  assert.equal(outcome.onGridIntegerHops, outcome.hops);
});

// A file converted in the real mivo window: the conversion's workers start from the page itself
// under the shell's internal origin, and the shell is asked for no file beyond the page's own.
// The browser on PATH is Chromium with a DevTools port added, through which the test drives the
// page as a user would: choose the file, press Convert, read the result.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { chromium } from 'playwright-core';
import { makeBrowserWrapper, makeHome, startDisplay, startMivo } from './desktop.js';
import { devToolsEndpoint } from './inspect.js';
import { testMelody, writeFloatWav } from '../browser/wav.js';

const run = promisify(execFile);
const CONVERT = process.env.MIVO_CONVERT;

let screen;
before(async () => {
  screen = await startDisplay();
});
after(() => screen?.stop());

test('a conversion in the mivo window runs on workers from the internal origin', async () => {
  const { home, remove } = await makeHome();
  const wrapper = await makeBrowserWrapper();
  let devtools;
  try {
    const mivo = startMivo({ display: screen.display, home, env: wrapper.env });
    await mivo.waitForLine(/^mivo: page loaded/);
    const { port } = await devToolsEndpoint(await mivo.profile());
    devtools = await chromium.connectOverCDP(`http://127.0.0.1:${port}`);
    const page = devtools.contexts().flatMap((context) => context.pages()).find((p) => p.url().startsWith('http://mivo.localhost/'));
    assert.ok(page, 'the mivo page');

    // A file at the window's own context rate is not resampled, so its notes are mivo-convert's.
    const rate = await page.evaluate(async () => {
      const context = new AudioContext();
      const { sampleRate } = context;
      await context.close();
      return sampleRate;
    });
    const wav = join(home, 'melody.wav');
    const melody = testMelody(rate);
    await writeFloatWav(wav, Float32Array.from({ length: 3 * melody.length }, (_, i) => melody[i % melody.length]), rate);
    const native = (await run(CONVERT, ['--events', wav])).stdout.split('\n').filter((line) => line.includes('"on"'));

    const workers = [];
    page.on('worker', (worker) => workers.push(worker.url()));
    const cores = await page.evaluate(() => navigator.hardwareConcurrency);
    await page.setInputFiles('#fileInput', wav);
    await page.click('#convertBtn');
    await page.waitForFunction(() => !document.getElementById('fileResult').hidden, null, { timeout: 60000 });
    const seconds = ((3 * melody.length) / rate).toFixed(1);
    assert.equal(await page.textContent('#fileResult'), `${native.length} notes detected over ${seconds}s.`);
    assert.ok(native.length > 3);
    assert.equal(workers.length, Math.min(cores, Math.ceil((3 * melody.length) / 65536)));
    for (const url of workers) assert.match(url, /^blob:http:\/\/mivo\.localhost\//);

    const asked = mivo.lines.filter((line) => line.startsWith('mivo: answered')).map((line) => line.split(' ').pop());
    assert.deepEqual(new Set(asked), new Set(['index.html', 'manifest.json', 'service-worker.js'].map((f) => `http://mivo.localhost/${f}`)));
  } finally {
    await devtools?.close();
    await remove();
    await wrapper.remove();
  }
});

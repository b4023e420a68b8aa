// The fixture of the tests that convert the test melody in the page: a browser, and a temporary
// folder holding the melody as a float WAV, made before the tests of the suite that calls this and
// removed after them.
import { after, before } from 'node:test';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launchBrowser } from './harness.js';
import { testMelody, writeFloatWav } from './wav.js';

// Returns { browser, dir, melodyWav }, filled in once the suite's tests begin.
export function melodyFixture(prefix, sampleRate) {
  const fixture = { browser: null, dir: null, melodyWav: null };
  before(async () => {
    fixture.dir = await mkdtemp(join(tmpdir(), prefix));
    fixture.melodyWav = join(fixture.dir, 'melody.wav');
    await writeFloatWav(fixture.melodyWav, testMelody(sampleRate), sampleRate);
    fixture.browser = await launchBrowser();
  });
  after(async () => {
    await fixture.browser?.close();
    if (fixture.dir) await rm(fixture.dir, { recursive: true, force: true });
  });
  return fixture;
}

// The fixture of the tests that convert the test melody in the page: the page fixture, with the
// melody as a float WAV in its folder.
import { join } from 'node:path';
import { pageFixture } from './page_fixture.js';
import { testMelody, writeFloatWav } from './wav.js';

// Returns pageFixture's { browser, dir, open } and melodyWav, filled in once the suite's tests
// begin.
export function melodyFixture(prefix, sampleRate) {
  return pageFixture(prefix, async (fixture) => {
    fixture.melodyWav = join(fixture.dir, 'melody.wav');
    await writeFloatWav(fixture.melodyWav, testMelody(sampleRate), sampleRate);
  });
}

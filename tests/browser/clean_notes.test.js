// "Clean Up Notes" in the page: a switch in More Options, off by default; on, a converted file
// has the bytes of mivo-convert --clean for the same samples.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { pageModulesScript } from './engine_in_page.js';
import { BUILD, openPage } from './harness.js';
import { melodyFixture } from './melody_fixture.js';

const run = promisify(execFile);
const CONVERT = process.env.MIVO_CONVERT ?? join(BUILD, 'tools/mivo_convert/mivo-convert');
const SAMPLE_RATE = 44100;

describe('Clean Up Notes', () => {
  const fixture = melodyFixture('mivo-clean-', SAMPLE_RATE);

  test('a switch in More Options, off by default', async () => {
    const { page, context } = await openPage(fixture.browser);
    const control = await page.evaluate(() => {
      const input = document.getElementById('cleanNotes');
      return {
        type: input.type,
        checked: input.checked,
        label: input.labels[0].textContent,
        section: input.closest('section').querySelector('h2').textContent,
        styledAs: input.parentElement.className === document.getElementById('fixedVelocity').parentElement.className,
      };
    });
    assert.deepEqual(control, { type: 'checkbox', checked: false, label: 'Clean Up Notes', section: 'More Options', styledAs: true });
    await context.close();
  });

  async function convertInPage({ clean, bend }) {
    const { page } = await fixture.open();
    if (clean) {
      await page.locator('#cleanNotes + .switch-track').click();
      assert.equal(await page.locator('#cleanNotes').isChecked(), true);
    }
    await page.selectOption('#pitchBendRange', bend);
    await page.setInputFiles('#fileInput', fixture.melodyWav);
    await page.click('#convertBtn');
    await page.waitForFunction(() => !document.getElementById('fileResult').hidden, null, { timeout: 60000 });
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#downloadMidiBtn')]);
    return readFile(await download.path());
  }

  // Event records as the page's engine faces write them, read back by the clean-up and the file
  // builder, each given the count asked for: a count past the records or a kind that the engine
  // does not send gets -1 (which the faces report as an error), not a reading of whatever lies
  // beyond.
  test('the clean-up and the file builder refuse records they cannot read', async () => {
    const { page, context } = await openPage(fixture.browser);
    await page.addScriptTag({
      content: await pageModulesScript(
        `
          export { f64, wasm } from './page/engine/wasm.js';
          export { HopLog } from './page/engine/hop_log.js';`,
        'engineExports',
      ),
    });
    const answers = await page.evaluate(() => {
      const { f64, wasm, HopLog } = window.engineExports;
      const w = wasm();
      // Note-on and note-off of kinds 0 and 1, unless told otherwise, 100 samples apart.
      const write = (kinds) => {
        const records = f64(w.midi_events_buffer(kinds.length), kinds.length * 4);
        kinds.forEach((kind, i) => records.set([kind, 60, i === 0 ? 100 : 0, 100 * (i + 1)], i * 4));
      };
      const answer = (kinds, count) => {
        write(kinds);
        const built = w.midi_build(count, 44100, 1);
        write(kinds);
        const cleaned = w.clean_up_notes(new HopLog().handle, count, 44100);
        return [built > 0 ? 'built' : built, cleaned];
      };
      return {
        readable: answer([0, 1], 2),
        pastTheRecords: answer([0, 1], 3),
        negative: answer([0, 1], -1),
        unknownKind: answer([0, 4], 2),
        fractionalKind: answer([0, 0.5], 2),
      };
    });
    assert.deepEqual(answers, {
      readable: ['built', 2],
      pastTheRecords: [-1, -1],
      negative: [-1, -1],
      unknownKind: [-1, -1],
      fractionalKind: [-1, -1],
    });
    await context.close();
  });

  for (const bend of ['0', '2']) {
    test(`on, bend range ${bend}: the bytes of mivo-convert --clean, which differ from those without it`, async () => {
      const args = ['-q', '--stdout', '--pitch-bend', bend, fixture.melodyWav];
      const { stdout: cleaned } = await run(CONVERT, ['--clean', ...args], { encoding: 'buffer' });
      const { stdout: asDecided } = await run(CONVERT, args, { encoding: 'buffer' });
      assert.notDeepEqual(cleaned, asDecided);
      assert.deepEqual(await convertInPage({ clean: true, bend }), cleaned);
      assert.deepEqual(await convertInPage({ clean: false, bend }), asDecided);
    });
  }
});

// "Clean Up Notes" in the page: a switch in More Options, off by default; on, a converted file
// has the bytes of mivo-convert --clean for the same samples.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { promisify } from 'node:util';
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

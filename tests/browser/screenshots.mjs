// Writes full-page screenshots of the built page at the window's opening width, one per palette:
// light.png and dark.png; and of the conversion card with a converted melody's note preview:
// preview-light.png and preview-dark.png.
// Usage: node tests/browser/screenshots.mjs [FOLDER] (build/screenshots/).
import { mkdir, rm } from 'node:fs/promises';
import { join, resolve } from 'node:path';
import { BUILD, launchBrowser, openPage } from './harness.js';
import { testMelody, writeFloatWav } from './wav.js';

const folder = resolve(process.argv[2] ?? join(BUILD, 'screenshots'));
await mkdir(folder, { recursive: true });
const melody = join(folder, 'melody.wav');
await writeFloatWav(melody, testMelody(44100), 44100);

const browser = await launchBrowser();
try {
  for (const palette of ['light', 'dark']) {
    const { page, context } = await openPage(browser, { colorScheme: palette, theme: palette, width: 480, height: 820 });
    // The failed font request settles before the picture, so it shows the fonts that stay.
    await page.evaluate(() => document.fonts.ready);
    const file = join(folder, `${palette}.png`);
    await page.screenshot({ path: file, fullPage: true });
    console.log(file);

    await page.setInputFiles('#fileInput', melody);
    await page.click('#convertBtn');
    await page.waitForFunction(() => !document.getElementById('notePreview').hidden);
    const preview = join(folder, `preview-${palette}.png`);
    await page.locator('section', { has: page.locator('#notePreview') }).screenshot({ path: preview });
    console.log(preview);
    await context.close();
  }
} finally {
  await browser.close();
  await rm(melody);
}

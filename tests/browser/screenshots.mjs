// Writes full-page screenshots of the built page at the window's opening width, one per palette:
// light.png and dark.png. Usage: node tests/browser/screenshots.mjs [FOLDER] (build/screenshots/).
import { mkdir } from 'node:fs/promises';
import { join, resolve } from 'node:path';
import { BUILD, launchBrowser, openPage } from './harness.js';

const folder = resolve(process.argv[2] ?? join(BUILD, 'screenshots'));
await mkdir(folder, { recursive: true });

const browser = await launchBrowser();
try {
  for (const palette of ['light', 'dark']) {
    const { page, context } = await openPage(browser, { colorScheme: palette, theme: palette, width: 480, height: 820 });
    // The failed font request settles before the picture, so it shows the fonts that stay.
    await page.evaluate(() => document.fonts.ready);
    const file = join(folder, `${palette}.png`);
    await page.screenshot({ path: file, fullPage: true });
    await context.close();
    console.log(file);
  }
} finally {
  await browser.close();
}

// The page from the keyboard and through a screen reader's eyes (the browser's accessibility tree),
// and files and other things dropped on the window through the browser's own drag and drop.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFile, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { ORIGIN } from './harness.js';
import { pageFixture } from './page_fixture.js';
import { testMelody, writeFloatWav } from './wav.js';

const NO_FILE = 'No file selected (WAV works best)';
const MELODY = 'melody take.wav';

let melodyWav;
let notesTxt;
const fixture = pageFixture('mivo-drop-', async ({ dir }) => {
  melodyWav = join(dir, MELODY);
  await writeFloatWav(melodyWav, testMelody(44100), 44100);
  notesTxt = join(dir, 'notes.txt');
  await writeFile(notesTxt, 'A4 B4 E4\n');
});

async function open() {
  const opened = await fixture.open();
  const cdp = await opened.context.newCDPSession(opened.page);
  await cdp.send('Accessibility.enable');
  return { ...opened, cdp };
}

const panel = (page) =>
  page.evaluate(() => ({
    fileName: document.getElementById('fileName').textContent,
    actionsShown: !document.getElementById('fileActions').hidden,
  }));

// What the accessibility tree says of the element that `expression` finds: its role and name,
// and the politeness of the live region that holds it (the element's own or an ancestor's), or
// null outside any live region.
async function accessible(cdp, expression) {
  const { result } = await cdp.send('Runtime.evaluate', { expression });
  const { node } = await cdp.send('DOM.describeNode', { objectId: result.objectId });
  const { nodes } = await cdp.send('Accessibility.getPartialAXTree', { objectId: result.objectId, fetchRelatives: true });
  const byId = new Map(nodes.map((axNode) => [axNode.nodeId, axNode]));
  const own = nodes.find((axNode) => axNode.backendDOMNodeId === node.backendNodeId);
  let live = null;
  for (let at = own; at && live === null; at = byId.get(at.parentId)) {
    live = at.properties?.find(({ name }) => name === 'live')?.value.value ?? null;
  }
  return { ignored: own.ignored, role: own.role?.value, name: own.name?.value, live };
}

const focused = (cdp) => accessible(cdp, 'document.activeElement');

const chooserRing = (page) =>
  page.evaluate(() => {
    const style = getComputedStyle(document.querySelector('label[for="fileInput"]'));
    return style.outlineStyle === 'none' ? 'none' : `${style.outlineStyle} ${style.outlineWidth} ${style.outlineColor}`;
  });

// Clicks convert and waits for the result line; then the result and the downloaded file, if any.
async function convert(page) {
  await page.click('#convertBtn');
  await page.waitForFunction(() => !document.getElementById('fileResult').hidden, null, { timeout: 60000 });
  const result = await page.evaluate(() => document.getElementById('fileResult').textContent);
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#downloadMidiBtn')]);
  return { result, name: download.suggestedFilename(), bytes: await readFile(await download.path()) };
}

describe('the keyboard', () => {
  test('Tab goes from Fixed Velocity Value to "Choose audio file", which shows a ring, through the further options by their labels, and on to the footer', async () => {
    const { page, cdp } = await open();
    await page.focus('#fixedVelocityValue');
    assert.equal(await chooserRing(page), 'none');
    await page.keyboard.press('Tab');
    assert.deepEqual(await focused(cdp), { ignored: false, role: 'button', name: 'Choose audio file', live: null });
    // The dark palette's brand colour.
    assert.equal(await chooserRing(page), 'solid 2px rgb(45, 212, 191)');
    for (const name of ['Lowest Note', 'Key', 'Scale', 'Pitch Bend Range']) {
      await page.keyboard.press('Tab');
      assert.deepEqual(await focused(cdp), { ignored: false, role: 'combobox', name, live: null });
    }
    assert.equal(await chooserRing(page), 'none');
    await page.keyboard.press('Tab');
    assert.deepEqual(await focused(cdp), { ignored: false, role: 'checkbox', name: 'Clean Up Notes', live: null });
    // Find waits, disabled, for a result to find the tempo of.
    const tempoControls = [
      ['spinbutton', 'Tempo (BPM)'],
      ['combobox', 'Time Signature'],
      ['combobox', 'Snap to Grid'],
      ['spinbutton', 'Snap Strength (%)'],
    ];
    for (const [role, name] of tempoControls) {
      await page.keyboard.press('Tab');
      assert.deepEqual(await focused(cdp), { ignored: false, role, name, live: null });
    }
    await page.keyboard.press('Tab');
    assert.deepEqual(await focused(cdp), { ignored: false, role: 'link', name: 'Mivo project', live: null });
  });

  for (const key of ['Enter', 'Space']) {
    test(`${key} on "Choose audio file" opens the chooser, and the file chosen there is taken`, async () => {
      const { page } = await open();
      // Waiting from the start gives the browser time to hand the chooser to the test before any
      // key is pressed; a chooser that opened before that would never be seen.
      const opened = page.waitForEvent('filechooser', { timeout: 5000 });
      await page.focus('#fixedVelocityValue');
      await page.keyboard.press('Tab');
      await page.keyboard.press(key);
      const chooser = await opened;
      assert.equal(chooser.isMultiple(), false);
      await chooser.setFiles(melodyWav);
      assert.deepEqual(await panel(page), { fileName: MELODY, actionsShown: true });
    });
  }
});

describe('screen readers', () => {
  test('the readout, both status lines and the conversion result are polite live regions', async () => {
    const { page, cdp } = await open();
    // The result line is hidden until a conversion ends, and out of the tree while hidden.
    await page.setInputFiles('#fileInput', melodyWav);
    await convert(page);
    const regions = {};
    for (const id of ['noteReadout', 'noteSub', 'statusText', 'recordStatusText', 'fileResult']) {
      const { ignored, live } = await accessible(cdp, `document.getElementById('${id}')`);
      regions[id] = { ignored, live };
    }
    assert.deepEqual(regions, {
      noteReadout: { ignored: false, live: 'polite' },
      noteSub: { ignored: false, live: 'polite' },
      statusText: { ignored: false, live: 'polite' },
      recordStatusText: { ignored: false, live: 'polite' },
      fileResult: { ignored: false, live: 'polite' },
    });
    // The banner, the labels and the rest of the page stay quiet.
    assert.equal((await accessible(cdp, "document.getElementById('midiBanner')")).live, null);
  });
});

describe('a drop on the window', () => {
  // Drags `data` (files by path, or items of text) over the readout, far from the converter, and
  // drops it there, as the browser does for a drag from another program. Returns the page's
  // dragover and drop events with whether the page cancelled them.
  async function drop(page, cdp, { files = [], items = [] }) {
    await page.evaluate(() => {
      window.dragEvents = [];
      for (const type of ['dragover', 'drop']) {
        window.addEventListener(type, (event) => window.dragEvents.push([type, event.defaultPrevented]));
      }
    });
    const { x, y, width, height } = await page.locator('#noteReadout').boundingBox();
    const at = { x: x + width / 2, y: y + height / 2 };
    const data = { files, items, dragOperationsMask: 1 };
    for (const type of ['dragEnter', 'dragOver', 'drop']) await cdp.send('Input.dispatchDragEvent', { type, ...at, data });
    return page.evaluate(() => window.dragEvents);
  }

  const cases = [
    { what: 'an audio file', data: () => ({ files: [melodyWav] }), chosen: MELODY },
    { what: 'a text file', data: () => ({ files: [notesTxt] }), chosen: null },
    { what: 'a text file with an audio file', data: () => ({ files: [notesTxt, melodyWav] }), chosen: MELODY },
    { what: 'a piece of text', data: () => ({ items: [{ mimeType: 'text/plain', data: 'A4' }] }), chosen: null },
    { what: 'a link', data: () => ({ items: [{ mimeType: 'text/uri-list', data: `${ORIGIN}/manifest.json` }] }), chosen: null },
  ];
  for (const { what, data, chosen } of cases) {
    test(`${what}: ${chosen ? 'the audio file is chosen' : 'nothing happens'}, and the page stays`, async () => {
      const { page, cdp } = await open();
      const events = await drop(page, cdp, data());
      assert.ok(events.some(([type]) => type === 'dragover'), JSON.stringify(events));
      assert.ok(
        events.every(([, cancelled]) => cancelled),
        JSON.stringify(events),
      );
      assert.equal(events.some(([type]) => type === 'drop'), Boolean(data().files), JSON.stringify(events));
      assert.deepEqual(await panel(page), chosen ? { fileName: chosen, actionsShown: true } : { fileName: NO_FILE, actionsShown: false });
      assert.equal(page.url(), `${ORIGIN}/index.html`);
    });
  }

  test('a dropped audio file converts exactly as the same file chosen in the chooser', async () => {
    const dropped = await open();
    await drop(dropped.page, dropped.cdp, { files: [melodyWav] });
    const fromDrop = await convert(dropped.page);
    const chosen = await open();
    await chosen.page.setInputFiles('#fileInput', melodyWav);
    const fromChooser = await convert(chosen.page);
    assert.match(fromDrop.result, /^\d+ notes detected over 2\.\ds\.$/);
    assert.deepEqual(
      { result: fromDrop.result, name: fromDrop.name },
      { result: fromChooser.result, name: 'melody take.mid' },
    );
    assert.ok(fromDrop.bytes.equals(fromChooser.bytes));
  });
});

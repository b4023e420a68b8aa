// The page as it behaves inside the real mivo window: the microphone, zoom, links and drops,
// downloads. The tests look into the window through a debugging port of the browser wrapper.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir, mkdtemp, readFile, readdir, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { DATA_FOLDER, delay, makeBrowserWrapper, makeHome, mivoWindows, startDisplay, startMivo, waitFor, x } from './desktop.js';
import { closeMivo, inspectWindow, openMivo } from './inspect.js';
import { tones } from '../browser/live_fixtures.js';
import { writeFloatWav } from '../browser/wav.js';

const PAGE = 'http://mivo.localhost/index.html';

let screen;
before(async () => {
  screen = await startDisplay();
});
after(() => screen?.stop());

test('the microphone is heard through its track\'s own frames as soon as "Start Listening" is pressed, with no prompt', async () => {
  const { home, remove } = await makeHome();
  const wav = join(home, 'a4.wav');
  await writeFloatWav(wav, tones([[440, 5]]), 44100);
  const wrapper = await makeBrowserWrapper({ microphoneWav: wav });
  try {
    const window = await openMivo({ display: screen.display, home, env: wrapper.env });
    // Counts the captures of each kind that the page makes.
    await window.page.evaluate(`(() => {
      const made = (globalThis.captureNodes = { track: 0, worklet: 0, script: 0 });
      const Processor = MediaStreamTrackProcessor;
      globalThis.MediaStreamTrackProcessor = class extends Processor {
        constructor(...args) { super(...args); made.track++; }
      };
      const Worklet = AudioWorkletNode;
      globalThis.AudioWorkletNode = class extends Worklet {
        constructor(...args) { super(...args); made.worklet++; }
      };
      const create = BaseAudioContext.prototype.createScriptProcessor;
      BaseAudioContext.prototype.createScriptProcessor = function (...args) { made.script++; return create.apply(this, args); };
    })()`);
    const answeredBefore = window.mivo.lines.filter((line) => line.startsWith('mivo: answered')).length;
    await window.page.click(screen.display, window.windowId, '#toggleMicBtn');
    const readout = () => window.page.evaluate(`[noteReadout.textContent, statusText.textContent].join(' / ')`);
    const seen = await waitFor(async () => ((await readout()).startsWith('A4 ') ? 'A4' : undefined), 20000);
    assert.equal(seen, 'A4', `the readout shows the microphone's note: ${await readout()}`);
    assert.deepEqual(await window.page.evaluate('captureNodes'), { track: 1, worklet: 0, script: 0 });
    // The worklet's module, loaded all the same, came from inside the page: the host answered
    // nothing for it.
    const answeredSince = window.mivo.lines.filter((line) => line.startsWith('mivo: answered')).slice(answeredBefore);
    assert.ok(answeredSince.every((line) => line.endsWith('/service-worker.js')), answeredSince.join('\n'));
    assert.equal(await closeMivo(screen.display, window), 0);
  } finally {
    await remove();
    await wrapper.remove();
  }
});

test('zoom: keys and wheel leave the page as it is, and no zoom level outlives a run', async () => {
  const { home, remove } = await makeHome();
  const wrapper = await makeBrowserWrapper();
  // A level stored by an older version for the page's host: 150 %.
  await mkdir(join(home, DATA_FOLDER, 'Default'), { recursive: true });
  await writeFile(join(home, DATA_FOLDER, 'Default', 'Preferences'), JSON.stringify({
    partition: { per_host_zoom_levels: { x: { 'mivo.localhost': { last_modified: '13441954545741402', zoom_level: 2.2239010857415449 } } } },
  }));
  const zoom = (page) => page.evaluate('[devicePixelRatio, innerWidth]');
  try {
    for (const run of ['stored level', 'keys from the first moment', 'next start']) {
      const mivo = startMivo({ display: screen.display, home, env: wrapper.env });
      if (run === 'keys from the first moment') {
        let loaded = false;
        mivo.waitForLine(/^mivo: page loaded/).then(() => (loaded = true), () => {});
        let presses = 0;
        for (let stopAt = Infinity; Date.now() < stopAt; ) {
          if (loaded && stopAt === Infinity) stopAt = Date.now() + 1000;
          const [windowId] = await mivoWindows(screen.display, 0);
          if (!windowId) continue;
          if (!presses) await x(screen.display, 'xdotool', 'windowfocus', '--sync', windowId).catch(() => {});
          await x(screen.display, 'xdotool', 'key', 'ctrl+plus', 'ctrl+equal').then(() => presses++, () => {});
        }
        assert.ok(presses > 2, 'zoom keys pressed while the window opened');
      }
      await mivo.waitForLine(/^mivo: page loaded/);
      const page = await inspectWindow(await mivo.profile());
      const [windowId] = await mivoWindows(screen.display);
      assert.deepEqual(await zoom(page), [1, 480], `${run}: the page at 100 % in its 480-pixel window`);
      await x(screen.display, 'xdotool', 'windowfocus', '--sync', windowId);
      await x(screen.display, 'xdotool', 'key', 'ctrl+plus', 'ctrl+equal', 'ctrl+minus', 'ctrl+0');
      await x(screen.display, 'xdotool', 'mousemove', '--window', windowId, '200', '400');
      await x(screen.display, 'xdotool', 'keydown', 'ctrl', 'click', '4', 'click', '4', 'keyup', 'ctrl');
      await delay(300);
      assert.deepEqual(await zoom(page), [1, 480], `${run}: keys and wheel on the shown page change nothing`);
      assert.equal(await closeMivo(screen.display, { mivo, page, windowId }), 0);
    }
  } finally {
    await remove();
    await wrapper.remove();
  }
});

test('links open outside without a window of their own; drops and other windows never take the window off its page', async () => {
  const { home, remove } = await makeHome();
  const wrapper = await makeBrowserWrapper();
  const dropped = join(home, 'notes.txt');
  await writeFile(dropped, 'not audio');
  try {
    const window = await openMivo({ display: screen.display, home, env: wrapper.env });
    const { page, windowId } = window;
    const stillOnPage = async (what) => {
      await delay(800);
      assert.equal(await page.evaluate('location.href'), PAGE, `${what}: the window stays on its page`);
      const pages = await waitFor(async () => ((await page.pages()).length === 1 ? await page.pages() : undefined), 5000);
      assert.deepEqual(pages?.map((p) => p.url), [PAGE], `${what}: no other window stays open`);
      assert.equal((await mivoWindows(screen.display, 0)).length, 1, `${what}: one window on the screen`);
    };
    const newWindows = await page.watchWindows();
    const hrefOf = (selector) => page.evaluate(`document.querySelector(${JSON.stringify(selector)}).href`);

    // Each goes to the user's browser, or nowhere, before the browser makes a window for it.
    const links = [
      { what: "the header's Source link", act: () => page.click(screen.display, windowId, 'nav a[target=_blank]'), to: () => hrefOf('nav a[target=_blank]') },
      { what: "the footer's link", act: () => page.click(screen.display, windowId, 'footer a[target=_blank]'), to: () => hrefOf('footer a[target=_blank]') },
      {
        what: 'window.open',
        act: () => page.call('Runtime.evaluate', { expression: `window.open('https://example.org/popup?x=1 2')`, userGesture: true }, page.sessionId),
        to: async () => 'https://example.org/popup?x=1%202',
      },
      {
        what: 'About with the middle button',
        act: () => page.click(screen.display, windowId, 'nav a[href="index.html"]', 2),
        to: null,
      },
    ];
    let opened = 0;
    for (const { what, act, to } of links) {
      await act();
      if (to) {
        const address = await to();
        assert.ok(await waitFor(async () => (await wrapper.opened()).length > opened, 10000), `${what}: opened outside`);
        assert.deepEqual((await wrapper.opened())[opened++], [address], what);
      }
      await stillOnPage(what);
      assert.deepEqual(await newWindows(), [], `${what}: no window, not even for a moment`);
    }

    // About loads the page anew, in its window.
    await page.evaluate('window.beforeAbout = true');
    await page.click(screen.display, windowId, 'nav a[href="index.html"]');
    assert.ok(await waitFor(() => page.evaluate(`!window.beforeAbout && document.readyState === 'complete'`)), 'About loads the page');
    await stillOnPage('About');
    assert.deepEqual(await newWindows(), [], 'About: no window');

    // A navigation of the window itself to another origin goes there too.
    await page.evaluate(`location.href = 'https://example.org/elsewhere?a=1&b=$(touch x)'`);
    await waitFor(async () => (await wrapper.opened()).length > opened);
    assert.deepEqual((await wrapper.opened())[opened++], ['https://example.org/elsewhere?a=1&b=$(touch%20x)']);
    await stillOnPage('a navigation to another origin');

    // A file dropped on the window is the page's to take; the window never shows it.
    const data = { items: [], files: [dropped], dragOperationsMask: 1 };
    for (const type of ['dragEnter', 'dragOver', 'drop']) {
      await page.call('Input.dispatchDragEvent', { type, x: 240, y: 400, data }, page.sessionId);
    }
    await stillOnPage('a dropped file');

    // Ctrl+N asks the browser for a window of its own, which is closed at once: Mivo has one.
    await x(screen.display, 'xdotool', 'windowfocus', '--sync', windowId);
    await x(screen.display, 'xdotool', 'key', 'ctrl+n');
    await stillOnPage('Ctrl+N');
    assert.equal((await wrapper.opened()).length, opened, `nothing else was opened outside: ${JSON.stringify(await wrapper.opened())}`);

    assert.equal(await closeMivo(screen.display, window), 0);
  } finally {
    await remove();
    await wrapper.remove();
  }
});

test('a MIDI file is offered in the save dialog, in Downloads; tests may switch the dialog off', async () => {
  const wav = join(await mkdtemp(join(tmpdir(), 'mivo-e2e-audio-')), 'take1.wav');
  await writeFloatWav(wav, tones([[440, 1]]), 44100);
  for (const ask of [true, false]) {
    const { home, remove } = await makeHome();
    const wrapper = await makeBrowserWrapper();
    const downloads = join(home, 'Downloads');
    await mkdir(downloads);
    try {
      const window = await openMivo({ display: screen.display, home, env: { ...wrapper.env, ...(ask ? {} : { MIVO_SAVE_WITHOUT_ASKING: '1' }) } });
      const { page, windowId } = window;
      await page.chooseFiles('#fileInput', [wav]);
      assert.ok(await waitFor(() => page.evaluate('!fileActions.hidden')), 'the chosen file can be converted');
      await page.click(screen.display, windowId, '#convertBtn');
      assert.ok(await waitFor(() => page.evaluate('!downloadMidiBtn.hidden')), 'the conversion offers its file');
      await page.click(screen.display, windowId, '#downloadMidiBtn');

      let dialogs = [];
      if (ask) {
        dialogs = await waitFor(() => x(screen.display, 'xdotool', 'search', '--onlyvisible', '--name', '^Save File$'), 10000);
        assert.ok(dialogs, 'the save dialog opens');
        assert.deepEqual(await readdir(downloads).then((names) => names.filter((n) => n.endsWith('.mid'))), [], 'nothing saved before the user says where');
        // Its Save button, bottom right, saves where the dialog opened.
        const [dialog] = dialogs.split('\n');
        const [width, height] = (await x(screen.display, 'xdotool', 'getwindowgeometry', dialog)).match(/Geometry: (\d+)x(\d+)/).slice(1).map(Number);
        await x(screen.display, 'xdotool', 'mousemove', '--window', dialog, String(width - 45), String(height - 24), 'click', '1');
      } else {
        const seen = await waitFor(() => x(screen.display, 'xdotool', 'search', '--onlyvisible', '--name', '^Save File$'), 2000, 200);
        assert.ok(!seen, 'no save dialog');
      }
      const saved = await waitFor(async () => (await readdir(downloads)).includes('take1.mid') && readFile(join(downloads, 'take1.mid')));
      assert.ok(saved, `take1.mid in Downloads (${ask ? 'asked' : 'not asked'})`);
      assert.equal(saved.subarray(0, 4).toString('latin1'), 'MThd');
      assert.equal(await closeMivo(screen.display, window), 0);
    } finally {
      await remove();
      await wrapper.remove();
    }
  }
  await rm(join(wav, '..'), { recursive: true, force: true });
});

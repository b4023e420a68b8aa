// The preview of a result's notes: after a conversion and after a recording, the roll's list holds
// the notes and start times of the file offered for download, read back from its bytes; a new
// result replaces the preview; its playback sounds the notes' pitches; and a two-hour result's
// preview fills its list while the page goes on answering.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pageModulesScript } from './engine_in_page.js';
import { launchBrowser, openPage, pendingMidi } from './harness.js';
import { pageFixture } from './page_fixture.js';
import {
  chooseOutput,
  clickOn,
  launchWithMicrophone,
  offsSince,
  openLivePage,
  tones,
  when,
} from './live_fixtures.js';
import { fileNotes, previewNotes } from './preview_fixture.js';
import { startSoundServer } from './sound_server.js';
import { testMelody, writeFloatWav } from './wav.js';

const RATE = 44100;
const TICKS_PER_SECOND = 960; // at the default tempo

// A tick in whole milliseconds, an exact half upward.
const msOf = (tick) => Math.floor((tick * 1000) / TICKS_PER_SECOND + 0.5);

// Where the preview is: shown or not, and the id of the panel item it follows.
const previewPlace = (page) =>
  page.evaluate(() => {
    const preview = document.getElementById('notePreview');
    return { shown: !preview.hidden, after: preview.previousElementSibling?.id ?? null };
  });

async function download(page, button) {
  const [file] = await Promise.all([page.waitForEvent('download'), page.click(`#${button}`)]);
  return readFile(await file.path());
}

async function convert(page, path) {
  await page.setInputFiles('#fileInput', path);
  await page.click('#convertBtn');
  await page.waitForFunction(() => !document.getElementById('fileResult').hidden, null, { timeout: 60000 });
}

// The preview's modules, bundled as the page bundles them, on window.mivoPreview: a test can
// give the preview a result that no conversion of its length could give in a test's time.
let previewBundle = null;
async function installPreviewModules(page) {
  previewBundle ??= pageModulesScript(
    `
      export { showNotePreview } from './preview/note_preview.js';
      export { playNote } from './preview/note_synth.js';`,
    'mivoPreview',
  );
  await page.addScriptTag({ content: await previewBundle });
}

let dir;
before(async () => {
  dir = await mkdtemp(join(tmpdir(), 'mivo-preview-'));
});
after(async () => {
  if (dir) await rm(dir, { recursive: true, force: true });
});

describe('after a conversion', () => {
  let melodyWav;
  let twoNotesWav;
  const { open } = pageFixture('mivo-preview-conversion-', async ({ dir: folder }) => {
    melodyWav = join(folder, 'melody.wav');
    await writeFloatWav(melodyWav, testMelody(RATE), RATE);
    twoNotesWav = join(folder, 'two notes.wav');
    await writeFloatWav(twoNotesWav, tones([[0, 0.3], [523.25, 0.6], [0, 0.2], [392, 0.6]]), RATE);
  });

  // The options change the events and add bends and controller messages to the file; the
  // preview shows its notes whatever they are.
  const cases = [
    { label: 'the default options', options: {} },
    { label: 'a key, a scale and pitch bend', options: { scaleKey: 'D', scaleType: 'major', pitchBendRange: '2' } },
    { label: 'transposed, on another channel', options: { transpose: '5', midiChannel: '9' } },
  ];
  for (const { label, options } of cases) {
    test(`the preview holds the downloaded file's notes and start times: ${label}`, async () => {
      const { page, console } = await open();
      await page.evaluate((values) => {
        for (const [id, value] of Object.entries(values)) {
          const control = document.getElementById(id);
          control.value = value;
          control.dispatchEvent(new Event(control.tagName === 'SELECT' ? 'change' : 'input', { bubbles: true }));
        }
      }, options);
      await convert(page, melodyWav);
      const fromFile = fileNotes(await download(page, 'downloadMidiBtn'));
      assert.ok(fromFile.length >= 5, `${fromFile.length} notes`);
      assert.deepEqual(await previewNotes(page), fromFile);
      assert.deepEqual(await previewPlace(page), { shown: true, after: 'fileResult' });
      assert.deepEqual(console.filter((message) => message.text.startsWith('Note preview')), []);
    });
  }

  test('in the narrowest window the preview fits, and nothing sticks out sideways', async () => {
    const { page } = await open({ width: 380 });
    await convert(page, melodyWav);
    const fit = await page.evaluate(() => {
      const panel = document.getElementById('notePreview').getBoundingClientRect();
      const roll = document.getElementById('previewRoll').getBoundingClientRect();
      return {
        inside: roll.left >= panel.left && roll.right <= panel.right,
        overflow: document.documentElement.scrollWidth - document.documentElement.clientWidth,
      };
    });
    assert.deepEqual(fit, { inside: true, overflow: 0 });
  });

  test('the original audio is offered beside the notes, and plays from where the notes play', async () => {
    const { page } = await open();
    await convert(page, twoNotesWav);
    await page.waitForFunction(() => !document.getElementById('previewWithOriginal').disabled);
    assert.equal(await page.isVisible('#previewOriginalChoice'), true);
    await page.click('#previewWithOriginal');
    // The media element that plays the original is the page's only one; it starts with the notes.
    await page.evaluate(() => {
      const play = HTMLMediaElement.prototype.play;
      HTMLMediaElement.prototype.play = function () {
        window.originalStartedAt = this.currentTime;
        window.originalElement = this;
        return play.call(this);
      };
    });
    await page.click('#playPreview');
    await page.waitForFunction(() => window.originalElement?.currentTime > 0.2);
    assert.equal(await page.evaluate(() => window.originalStartedAt), 0);
    await page.click('#playPreview');
    await page.waitForFunction(() => window.originalElement.paused);
    assert.equal(await page.evaluate(() => document.getElementById('playPreview').lastChild.textContent), 'Play Notes');
  });

  test('a new result replaces the preview, and the preview ends with the file it shows', async () => {
    const { page } = await open();
    await convert(page, melodyWav);
    const melody = await previewNotes(page);
    await convert(page, twoNotesWav);
    const two = await previewNotes(page);
    assert.deepEqual(two, fileNotes(await download(page, 'downloadMidiBtn')));
    assert.notDeepEqual(two, melody);
    assert.equal(await page.locator('[data-note]').count(), two.length);

    // Converting again hides it until the new result; choosing another file hides it too.
    await page.evaluate(() => {
      window.hiddenWhileConverting = null;
      document.getElementById('convertBtn').addEventListener(
        'click',
        () => queueMicrotask(() => (window.hiddenWhileConverting = document.getElementById('notePreview').hidden)),
        { once: true },
      );
    });
    await convert(page, melodyWav);
    assert.equal(await page.evaluate(() => window.hiddenWhileConverting), true);
    assert.deepEqual(await previewNotes(page), melody);
    await page.setInputFiles('#fileInput', twoNotesWav);
    assert.deepEqual(await previewPlace(page), { shown: false, after: 'fileResult' });
  });
});

describe('after a recording', () => {
  // C5 and G4 with rests: 2.4 s, looped by the fake microphone.
  const MICROPHONE = tones([[523.25, 0.6], [0, 0.6], [392, 0.6], [0, 0.6]]);
  let browser;
  before(async () => {
    browser = await launchWithMicrophone(MICROPHONE);
  });
  after(async () => {
    await browser?.close();
  });

  test("the preview holds the recording's notes, in the recording's card, after a conversion's", async () => {
    const { page, context } = await openLivePage(browser);
    await chooseOutput(page, 'p1');
    const wav = join(dir, 'before.wav');
    await writeFloatWav(wav, tones([[440, 0.6]]), RATE);
    await convert(page, wav);
    assert.deepEqual(await previewPlace(page), { shown: true, after: 'fileResult' });

    // Three notes end live after the press; the recording has at least two of them.
    await when(page, offsSince(3), clickOn('toggleRecordBtn'), { prelude: clickOn('toggleRecordBtn'), timeoutMs: 30000 });
    await page.waitForFunction(() => !document.getElementById('recordingActions').hidden);
    const fromFile = fileNotes(await download(page, 'downloadRecordingBtn'));
    assert.ok(fromFile.length >= 2, `${fromFile.length} notes`);
    assert.deepEqual(await previewNotes(page), fromFile);
    assert.deepEqual(await previewPlace(page), { shown: true, after: 'recordingActions' });
    // A recording keeps no audio: there is no original to offer.
    assert.equal(await page.isVisible('#previewOriginalChoice'), false);
    assert.equal(await page.isVisible('#downloadMidiBtn'), true, "the conversion's file is still offered");

    // The next recording drops this one's file, and its preview with it.
    await page.click('#toggleRecordBtn');
    await page.waitForFunction(() => document.getElementById('recordStatusText').textContent === 'Recording...');
    assert.deepEqual(await previewPlace(page), { shown: false, after: 'recordingActions' });
    await page.click('#toggleRecordBtn');
    await context.close();
  });

  test("at a tempo and on a grid, the preview holds the recording's file as written at them", async () => {
    const { page, context } = await openLivePage(browser);
    await chooseOutput(page, 'p1');
    await page.fill('#tempo', '90');
    await page.selectOption('#quantize', '1/16');
    await when(page, offsSince(3), clickOn('toggleRecordBtn'), { prelude: clickOn('toggleRecordBtn'), timeoutMs: 30000 });
    await page.waitForFunction(() => !document.getElementById('recordingActions').hidden);
    const fromFile = fileNotes(await download(page, 'downloadRecordingBtn'));
    assert.ok(fromFile.length >= 2, `${fromFile.length} notes`);
    assert.deepEqual(await previewNotes(page), fromFile);
    assert.match(await page.getAttribute('#previewRoll', 'aria-label'), / at 90\.0 BPM in 4\/4, showing /);
    await context.close();
  });
});

describe('playback', () => {
  let server;
  let browser;
  before(async () => {
    server = await startSoundServer({ rate: RATE });
    browser = await launchBrowser([], { env: server.env });
  });
  after(async () => {
    await browser?.close();
    await server?.stop();
  });

  // What the preview sends to the output, tapped: every connection to a destination also feeds an
  // analyser, whose strongest bin is read as a MIDI note at every frame while a note is loud.
  const tapOutput = () => {
    const connect = AudioNode.prototype.connect;
    window.heard = new Set();
    window.contextsMade = [];
    AudioNode.prototype.connect = function (target, ...rest) {
      if (target instanceof AudioDestinationNode) {
        const analyser = new AnalyserNode(this.context, { fftSize: 8192 });
        connect.call(this, analyser);
        window.contextsMade.push(this.context);
        const bins = new Float32Array(analyser.frequencyBinCount);
        const listen = () => {
          if (this.context.state === 'closed') return;
          analyser.getFloatFrequencyData(bins);
          let loudest = 0;
          for (let i = 1; i < bins.length; i++) if (bins[i] > bins[loudest]) loudest = i;
          const frequency = (loudest * this.context.sampleRate) / analyser.fftSize;
          if (bins[loudest] > -50) window.heard.add(Math.round(69 + 12 * Math.log2(frequency / 440)));
          requestAnimationFrame(listen);
        };
        listen();
      }
      return connect.call(this, target, ...rest);
    };
  };

  test('the play button sounds the notes at their pitches, and a second press stops it', async () => {
    const { page, context } = await openPage(browser, { initScripts: [pendingMidi, tapOutput] });
    const wav = join(dir, 'low and high.wav');
    // G3 then E5, long enough that every frame of the analyser sees one of them whole.
    await writeFloatWav(wav, tones([[196, 1.2], [0, 0.3], [659.26, 1.2]]), RATE);
    await convert(page, wav);
    assert.deepEqual((await previewNotes(page)).map(([note]) => note), [55, 76]);
    await page.click('#playPreview');
    await page.waitForFunction(() => window.heard.has(55) && window.heard.has(76), null, { timeout: 30000 });
    const heard = await page.evaluate(() => [...window.heard]);
    assert.deepEqual(heard.filter((note) => ![55, 76].includes(note)), [], `heard ${heard}`);
    // The end of the notes ends the playing; pressing again plays again, and a press stops it.
    await page.waitForFunction(() => document.getElementById('playPreview').lastChild.textContent === 'Play Notes');
    await page.click('#playPreview');
    assert.equal(await page.evaluate(() => document.getElementById('playPreview').lastChild.textContent), 'Stop');
    await page.click('#playPreview');
    await page.waitForFunction(() => window.contextsMade.at(-1).state === 'closed');
    assert.equal(await page.evaluate(() => document.getElementById('playPreview').lastChild.textContent), 'Play Notes');
    await context.close();
  });

  // The page's running timers: the playback's clock is its only interval.
  const countTimers = () => {
    const set = window.setInterval;
    const clear = window.clearInterval;
    window.runningTimers = new Set();
    window.setInterval = (...args) => {
      const id = set(...args);
      window.runningTimers.add(id);
      return id;
    };
    window.clearInterval = (id) => {
      window.runningTimers.delete(id);
      clear(id);
    };
  };
  // Every start of the original audio's element: the element, and the promise each play() gave.
  const watchOriginal = () => {
    const play = HTMLMediaElement.prototype.play;
    window.plays = [];
    HTMLMediaElement.prototype.play = function () {
      window.originalElement = this;
      const started = play.call(this);
      window.plays.push(started);
      return started;
    };
  };
  // What a playing that outlives its preview, or fails, says.
  const fromPlayback = (message) => message.type === 'pageerror' || message.text.startsWith('Preview playback');

  async function convertWithOriginal(page, wav) {
    await convert(page, wav);
    await page.waitForFunction(() => !document.getElementById('previewWithOriginal').disabled);
    await page.click('#previewWithOriginal');
  }

  // Lengths that no whole number of microseconds holds, and one shorter than the roll's shortest
  // view: the element's clock stops short of the result's length at its end.
  for (const frames of [39690, 44102, 88203]) {
    test(`with the original audio, playing ends once at the end of a file of ${frames} frames`, async () => {
      const { page, context, console } = await openPage(browser, { initScripts: [pendingMidi, countTimers] });
      const wav = join(dir, `${frames} frames.wav`);
      await writeFloatWav(wav, tones([[440, frames / RATE]]), RATE);
      await convertWithOriginal(page, wav);
      await page.evaluate(() => {
        const label = document.getElementById('playPreview').lastChild;
        window.labels = [];
        new MutationObserver((records) => window.labels.push(...records.map(() => label.textContent))).observe(label, {
          characterData: true,
        });
      });
      await page.click('#playPreview');
      await page.waitForFunction(() => window.labels.includes('Play Notes'));
      assert.deepEqual(
        await page.evaluate(() => ({ labels: window.labels, timers: window.runningTimers.size })),
        { labels: ['Stop', 'Play Notes'], timers: 0 },
      );
      assert.deepEqual(console.filter(fromPlayback), []);
      await context.close();
    });
  }

  // Presses that start the playing again while the original's element is still starting, all in
  // one task, from a stop or `whilePlaying`; `running` is how many playings they leave.
  const racing = [
    {
      label: 'a double-click on the roll while playing',
      whilePlaying: true,
      running: 1,
      press: () => {
        const roll = document.getElementById('previewRoll');
        const box = roll.getBoundingClientRect();
        const at = { clientX: box.left + box.width / 2, clientY: box.top + box.height / 2, bubbles: true };
        roll.dispatchEvent(new MouseEvent('click', at));
        roll.dispatchEvent(new MouseEvent('click', at));
      },
    },
    {
      label: 'Play, then the original audio turned off and on again',
      running: 1,
      press: () => {
        document.getElementById('playPreview').click();
        document.getElementById('previewWithOriginal').click();
        document.getElementById('previewWithOriginal').click();
      },
    },
    {
      label: 'Play, then the file no longer offered, which removes the preview',
      running: 0,
      press: () => {
        document.getElementById('playPreview').click();
        document.getElementById('downloadMidiBtn').hidden = true;
      },
    },
  ];
  for (const { label, whilePlaying = false, running, press } of racing) {
    test(`starts superseded while the original starts leave no timer behind: ${label}`, async () => {
      const { page, context, console } = await openPage(browser, { initScripts: [pendingMidi, countTimers, watchOriginal] });
      const wav = join(dir, 'ten seconds.wav');
      await writeFloatWav(wav, tones([[440, 4], [0, 1], [523.25, 5]]), RATE);
      await convertWithOriginal(page, wav);
      if (whilePlaying) {
        await page.click('#playPreview');
        await page.waitForFunction(() => window.runningTimers.size === 1);
      }
      await page.evaluate(press);
      // Once every start of the element has settled, a task later, each start has done its part.
      const left = await page.evaluate(async () => {
        await Promise.allSettled(window.plays);
        await new Promise((resolve) => setTimeout(resolve, 0));
        return { timers: window.runningTimers.size, paused: window.originalElement.paused };
      });
      // What the page said of the playing, should a start have failed, goes with a failure.
      const said = console.filter(fromPlayback).map((message) => message.text);
      assert.deepEqual(left, { timers: running, paused: running === 0 }, `left ${JSON.stringify(left)}; the page said ${JSON.stringify(said)}`);
      if (running) {
        await page.click('#playPreview');
        assert.equal(await page.evaluate(() => document.getElementById('playPreview').lastChild.textContent), 'Play Notes');
        assert.deepEqual(
          await page.evaluate(() => ({ timers: window.runningTimers.size, paused: window.originalElement.paused })),
          { timers: 0, paused: true },
        );
      }
      assert.deepEqual(console.filter(fromPlayback), []);
      await context.close();
    });
  }

  test("the synthesiser renders each note at its pitch and time, as loud as its velocity", async () => {
    const { page, context } = await openPage(browser, { initScripts: [pendingMidi] });
    await installPreviewModules(page);
    const rendered = await page.evaluate(async () => {
      const rate = 44100;
      const offline = new OfflineAudioContext(1, rate * 2, rate);
      window.mivoPreview.playNote(offline, offline.destination, 57, 100, 0.25, 0.5); // A3
      window.mivoPreview.playNote(offline, offline.destination, 76, 50, 1.0, 0.5); // E5
      const samples = (await offline.startRendering()).getChannelData(0);
      const stretch = (from, to) => samples.subarray(Math.round(from * rate), Math.round(to * rate));
      const rms = (s) => Math.sqrt(s.reduce((sum, v) => sum + v * v, 0) / s.length);
      // The note whose fundamental carries the most power, by a Goertzel filter for each.
      const loudestNote = (s) => {
        let best = null;
        let bestPower = -1;
        for (let note = 36; note <= 96; note++) {
          const w = (2 * Math.PI * 440 * 2 ** ((note - 69) / 12)) / rate;
          let s1 = 0;
          let s2 = 0;
          for (const v of s) [s1, s2] = [v + 2 * Math.cos(w) * s1 - s2, s1];
          const power = s1 * s1 + s2 * s2 - 2 * Math.cos(w) * s1 * s2;
          if (power > bestPower) [best, bestPower] = [note, power];
        }
        return best;
      };
      return {
        first: loudestNote(stretch(0.35, 0.65)),
        second: loudestNote(stretch(1.1, 1.4)),
        loudness: rms(stretch(0.35, 0.65)) / rms(stretch(1.1, 1.4)),
        silences: [stretch(0, 0.249), stretch(0.8, 0.99), stretch(1.55, 2)].map(rms),
      };
    });
    assert.equal(rendered.first, 57);
    assert.equal(rendered.second, 76);
    assert.ok(Math.abs(rendered.loudness - 2) < 0.05, `loudness ratio ${rendered.loudness}`);
    assert.deepEqual(rendered.silences, [0, 0, 0]);
    await context.close();
  });
});

describe('a two-hour result', () => {
  test('its roll is drawn at once and scrolls while its list of every note fills between the page\'s tasks', async () => {
    const browser = await launchBrowser();
    try {
      const { page } = await openPage(browser, { initScripts: [pendingMidi] });
      await installPreviewModules(page);
      const early = await page.evaluate(async () => {
        // A note every 0.2 s for two hours, over three octaves: 36,000 notes.
        const rate = 44100;
        const events = [];
        for (let k = 0; k < 36000; k++) {
          const note = 48 + ((k * 7) % 36);
          events.push({ type: 'on', note, velocity: 90, sampleIndex: Math.round(k * 0.2 * rate) });
          events.push({ type: 'off', note, sampleIndex: Math.round((k * 0.2 + 0.15) * rate) });
        }
        window.lastEvent = events.at(-2);
        const result = document.getElementById('fileResult');
        const offered = document.getElementById('downloadMidiBtn');
        for (const element of [result, offered, document.getElementById('fileActions')]) element.hidden = false;
        window.mivoPreview.showNotePreview({ events, sampleRate: rate, seconds: 7200 }, result, offered);
        const roll = document.getElementById('previewRoll');
        const label = roll.getAttribute('aria-label');
        // The next task, queued behind the list's first slice and ahead of its second: a key press
        // there is answered, and the roll moves, before the list is complete.
        await new Promise((resolve) => setTimeout(resolve, 0));
        const listed = document.querySelectorAll('#previewNotes > li').length;
        roll.dispatchEvent(new KeyboardEvent('keydown', { key: 'PageDown', bubbles: true }));
        await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
        return { label, listed, moved: roll.getAttribute('aria-label') !== label };
      });
      assert.match(early.label, /^Piano roll of 36000 notes over 7200\.0 seconds, showing 0\.0 to 20\.0 seconds/);
      assert.ok(early.listed > 0 && early.listed < 36000, `${early.listed} listed after one task`);
      assert.equal(early.moved, true);

      await page.waitForFunction(() => document.getElementById('previewNotes').getAttribute('aria-busy') === 'false');
      assert.equal(await page.locator('#previewNotes > li').count(), 36000);
      const label = () => page.getAttribute('#previewRoll', 'aria-label');
      await page.focus('#previewRoll');
      await page.keyboard.press('End');
      await page.waitForFunction(() => /showing 7180\.0 to 7200\.0 seconds/.test(document.getElementById('previewRoll').getAttribute('aria-label')));
      // The buttons, the keys and the wheel zoom and scroll it; at either end the wheel scrolls the page.
      const showing = (from, to) =>
        page.waitForFunction(
          (text) => document.getElementById('previewRoll').getAttribute('aria-label').includes(text),
          `showing ${from} to ${to} seconds`,
          { timeout: 5000 },
        ).catch(async (error) => {
          throw new Error(`${from}-${to}: ${await page.getAttribute('#previewRoll', 'aria-label')}`);
        });
      await page.click('#previewZoomOut');
      await showing('7160.0', '7200.0');
      await page.focus('#previewRoll');
      await page.keyboard.press('+');
      await showing('7170.0', '7190.0');
      await page.keyboard.press('Home');
      await showing('0.0', '20.0');
      // The pointer over the middle of the grid, at 10 s, right of the note names' 30 px.
      const middle = await page.evaluate(() => {
        const roll = document.getElementById('previewRoll');
        const box = roll.getBoundingClientRect();
        return { x: box.left + roll.clientLeft + 30 + (roll.clientWidth - 30) / 2, y: box.top + box.height / 2 };
      });
      await page.mouse.move(middle.x, middle.y);
      await page.keyboard.down('Control');
      await page.mouse.wheel(0, -347); // 1.002 ** -347 is a half
      await page.keyboard.up('Control');
      await showing('5.0', '15.0');
      // The wheel moves along time, and at the start leaves its turn to the page: not cancelled.
      await page.click('#previewZoomOut');
      await page.focus('#previewRoll');
      await page.keyboard.press('End');
      await showing('7180.0', '7200.0');
      await page.keyboard.press('Home');
      await showing('0.0', '20.0');
      await page.evaluate(() => {
        window.wheels = [];
        window.addEventListener('wheel', (event) => window.wheels.push(event.defaultPrevented), { passive: true });
      });
      await page.hover('#previewRoll');
      await page.mouse.wheel(0, 100);
      await page.waitForFunction(() => window.wheels.length === 1);
      assert.doesNotMatch(await label(), /showing 0\.0 to/);
      await page.keyboard.press('Home');
      await showing('0.0', '20.0');
      await page.mouse.wheel(0, -100);
      await page.waitForFunction(() => window.wheels.length === 2);
      assert.deepEqual(await page.evaluate(() => window.wheels), [true, false]);

      // Its last note, found in the list as any other.
      const [last, expected] = await page.evaluate(() => {
        const item = document.querySelector('#previewNotes > li:last-child');
        return [[Number(item.dataset.note), Number(item.dataset.startMs)], window.lastEvent];
      });
      assert.deepEqual(last, [expected.note, msOf(Math.floor((expected.sampleIndex / RATE) * TICKS_PER_SECOND + 0.5))]);
    } finally {
      await browser.close();
    }
  });
});

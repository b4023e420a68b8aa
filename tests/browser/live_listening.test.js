// Live listening with Chromium's fake microphone playing known tones: the MIDI messages of the live
// tracker, the readout, the meter, the listen button and the first status line through starts,
// stops, a refused microphone and a stop that overtakes a start.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { ORIGIN } from './harness.js';
import {
  blocksPassed,
  buttonState,
  chooseOutput,
  clickOn,
  defaultSampleRate,
  isOn,
  lastIsOff,
  lastIsOn,
  launchWithMicrophone,
  meterLevel,
  onlyNeededBlocks,
  openLivePage,
  setSlider,
  startListening,
  text,
  tones,
  waitForListening,
  when,
} from './live_fixtures.js';

const IDLE_READOUT = ['--', 'Listening for a single note or voice line...', true];
const IDLE_BUTTON = { label: 'Start Listening', classes: ['btn-primary'], icon: 'svg', disabled: false };
const LISTENING_BUTTON = { label: 'Stop Listening', classes: ['btn-danger'], icon: 'svg', disabled: false };
const DENIED = 'Microphone access denied or unavailable';

// A4, then B4 without a gap (a legato change), a rest, E4 and a rest.
const MELODY = tones([
  [440, 0.6],
  [493.88, 0.6],
  [0, 1.0],
  [329.63, 0.6],
  [0, 0.6],
]);

// What one pass of MELODY sends: [status, note] in order.
const MELODY_PASS = [
  [0x90, 69],
  [0x80, 69],
  [0x90, 71],
  [0x80, 71],
  [0x90, 64],
  [0x80, 64],
];
const passHeard = `({ sent }) => {
  const pass = ${JSON.stringify(MELODY_PASS)};
  const tail = sent.slice(-pass.length);
  return tail.length === pass.length && pass.every(([status, note], i) => tail[i].bytes[0] === status && tail[i].bytes[1] === note);
}`;

const listenState = (page) =>
  page.evaluate(() => ({
    status: document.getElementById('statusText').textContent,
    live: document.getElementById('statusDot').classList.contains('live'),
    readout: [
      document.getElementById('noteReadout').textContent,
      document.getElementById('noteSub').textContent,
      document.getElementById('noteReadout').classList.contains('silent'),
    ],
  }));

const noteBytes = (messages) => messages.map(({ bytes }) => [bytes[0], bytes[1]]);

// The readout came to the steady states of the melody, in its order, among whatever the onsets
// showed.
async function assertSteadyStates(page) {
  const seen = (await page.evaluate(() => window.liveProbe.readouts)).map(({ note, sub, silent }) =>
    JSON.stringify([note, sub, silent]),
  );
  let position = -1;
  for (const state of [
    ['A4', '440.0 Hz  (+0c)', false],
    ['B4', '493.9 Hz  (+0c)', false],
    IDLE_READOUT,
    ['E4', '329.6 Hz  (+0c)', false],
    IDLE_READOUT,
  ]) {
    position = seen.indexOf(JSON.stringify(state), position + 1);
    assert.ok(position >= 0, `${JSON.stringify(state)} in order among ${seen.join(' ')}`);
  }
}

describe('listening to a melody', () => {
  let browser;
  before(async () => {
    browser = await launchWithMicrophone(MELODY);
  });
  after(async () => {
    await browser?.close();
  });

  async function listeningPage(initScripts = []) {
    const opened = await openLivePage(browser, { initScripts });
    await chooseOutput(opened.page, 'p1');
    return opened;
  }

  test('sends each note once, in order, the legato change as note-off then note-on in one block', async () => {
    const { page, context } = await listeningPage();
    // The first pass of the loop is enough on a quiet machine; on a loaded one the start may cut
    // into it, or the audio may stutter, so the test takes the first whole pass that it hears.
    const { before: sent, produced } = await when(page, passHeard, clickOn('toggleMicBtn'), {
      prelude: clickOn('toggleMicBtn'),
    });
    assert.deepEqual(produced, [], 'the melody had ended its last note before the stop');
    const pass = sent.slice(-MELODY_PASS.length);
    assert.deepEqual(noteBytes(pass), MELODY_PASS);
    assert.ok(sent.every(({ port }) => port === 'p1'));
    for (const { bytes } of sent) {
      assert.equal(bytes.length, 3);
      if (isOn(bytes)) assert.ok(bytes[2] >= 1 && bytes[2] <= 127, `velocity ${bytes[2]}`);
      else assert.equal(bytes[2], 0);
    }
    // Releasing A4 and attacking B4 apart would take six hops, more than one block holds.
    assert.equal(pass[1].block, pass[2].block, 'A4 ends where B4 begins');
    assert.ok(pass[3].block < pass[4].block);

    await assertSteadyStates(page);
    await context.close();
  });

  test('with nothing following the blocks, the page gets only those it needs, and still every note, each steady readout and an empty meter in a rest', async () => {
    const { page, context } = await listeningPage([onlyNeededBlocks]);
    const { before: sent } = await when(page, passHeard, null, { prelude: clickOn('toggleMicBtn') });
    assert.deepEqual(noteBytes(sent.slice(-MELODY_PASS.length)), MELODY_PASS);
    await assertSteadyStates(page);
    // The rest after E4 is long enough for the level to fall to nothing; the worker shows that
    // however few blocks it posts.
    await page.waitForFunction(
      () =>
        document.getElementById('noteReadout').textContent === '--' &&
        document.getElementById('levelMeter').style.transform === 'scaleX(0)',
    );
    // Blocks in silence and in a steady tone stay in the worker.
    const { samples, at } = await page.evaluate(() => window.liveProbe);
    assert.ok(samples < at / 2, `${samples} of ${at} samples came in blocks to the page`);
    await context.close();
  });

  test('a start and a stop: the listen button, the first status line and the readout', async () => {
    const { page, context } = await listeningPage();
    assert.deepEqual(await buttonState(page, 'toggleMicBtn'), IDLE_BUTTON);
    assert.deepEqual(await listenState(page), { status: 'Microphone not started', live: false, readout: IDLE_READOUT });

    const starting = await page.evaluate(() => {
      const button = document.getElementById('toggleMicBtn');
      button.click();
      return { label: button.lastChild.textContent, disabled: button.disabled };
    });
    assert.deepEqual(starting, { label: 'Start Listening', disabled: true });
    await waitForListening(page);
    const rate = await defaultSampleRate(page);
    assert.equal(await text(page, 'statusText'), `Listening at ${rate} Hz`);
    assert.equal(rate, 44100, 'the fixtures are written for a 44.1 kHz context');
    assert.deepEqual(await buttonState(page, 'toggleMicBtn'), LISTENING_BUTTON);
    await page.waitForFunction(() => document.getElementById('noteReadout').textContent === 'A4');
    const listening = await listenState(page);
    assert.equal(listening.live, true);

    await page.click('#toggleMicBtn');
    assert.deepEqual(await buttonState(page, 'toggleMicBtn'), IDLE_BUTTON);
    assert.deepEqual(await listenState(page), { status: 'Microphone not started', live: false, readout: IDLE_READOUT });

    // The next press starts again rather than stopping.
    await startListening(page);
    assert.deepEqual(await buttonState(page, 'toggleMicBtn'), LISTENING_BUTTON);
    await context.close();
  });

  test('a stop while a note sounds sends its note-off once and leaves the meter at part of its level', async () => {
    const { page, context } = await listeningPage();
    assert.equal(await meterLevel(page), 0);
    await startListening(page);
    const stop = await when(page, lastIsOn, clickOn('toggleMicBtn'));
    const sounding = stop.before.at(-1).bytes[1];
    assert.deepEqual(
      stop.produced.map(({ port, bytes }) => ({ port, bytes })),
      [{ port: 'p1', bytes: [0x80, sounding, 0] }],
    );
    assert.ok(stop.meterBefore > 0, 'the meter rose with the tone');
    assert.ok(stop.meterAfter > 0 && stop.meterAfter < stop.meterBefore, `meter ${stop.meterBefore}% then ${stop.meterAfter}%`);
    assert.deepEqual((await listenState(page)).readout, IDLE_READOUT);

    // Nothing flows after the stop: no more messages, and the meter stays where the stop left it.
    await page.waitForTimeout(400);
    assert.equal(await page.evaluate(() => window.fakeMidi.sent.length), stop.before.length + 1);
    assert.equal(await meterLevel(page), stop.meterAfter);
    await context.close();
  });

  test('an error while the detector handles a block stops listening, with the error on the status line', async () => {
    // Every worker's script is preceded by one that makes the handling of the 41st block throw.
    const breakingBlocks = () => {
      const prelude = () => {
        const post = self.postMessage.bind(self);
        let blocks = 0;
        self.postMessage = (message, transfer) => {
          if (message?.type === 'block' && ++blocks === 40) {
            const made = Float64Array.prototype.subarray;
            Float64Array.prototype.subarray = function () {
              Float64Array.prototype.subarray = made;
              throw new Error('a block broke');
            };
          }
          post(message, transfer);
        };
      };
      const Base = window.Worker;
      window.Worker = class extends Base {
        constructor(url, options) {
          const script = `(${prelude})();\nimportScripts(${JSON.stringify(String(url))});`;
          super(URL.createObjectURL(new Blob([script], { type: 'text/javascript' })), options);
        }
      };
    };
    const { page, context, console } = await listeningPage([breakingBlocks]);
    await page.click('#toggleMicBtn');
    await page.waitForFunction(() => document.getElementById('statusText').textContent.startsWith('Listening stopped'), null, { timeout: 20000 });
    assert.equal(await text(page, 'statusText'), 'Listening stopped: a block broke');
    assert.deepEqual(await buttonState(page, 'toggleMicBtn'), IDLE_BUTTON);
    assert.equal((await listenState(page)).live, false);
    assert.ok(console.some((m) => m.type === 'error' && m.text.startsWith('Listening failed')));
    // Listening starts again at the next press.
    await startListening(page);
    await context.close();
  });

  test('a stop in silence sends nothing', async () => {
    const { page, context } = await listeningPage();
    await startListening(page);
    const stop = await when(page, lastIsOff, clickOn('toggleMicBtn'));
    assert.ok(stop.before.length >= 2);
    assert.deepEqual(stop.produced, []);
    await context.close();
  });

  test('a stop during the wait for the microphone makes that start fail and release the stream', async () => {
    // The first microphone request gets its stream at once but hands it over only when the test
    // says so; later requests pass straight through.
    const holdFirstGrant = () => {
      const request = MediaDevices.prototype.getUserMedia;
      const hold = (window.micHold = { requests: 0, streams: [], waiting: false });
      const released = new Promise((resolve) => {
        hold.release = resolve;
      });
      MediaDevices.prototype.getUserMedia = async function (...args) {
        const first = hold.requests++ === 0;
        const stream = await request.apply(this, args);
        hold.streams.push(stream);
        if (first) {
          hold.waiting = true;
          await released;
        }
        return stream;
      };
    };
    const { page, context, console } = await listeningPage([holdFirstGrant]);
    await page.click('#toggleRecordBtn');
    await page.waitForFunction(() => window.micHold.waiting);
    assert.equal(await page.evaluate(() => document.getElementById('toggleRecordBtn').disabled), true);
    assert.deepEqual(await buttonState(page, 'toggleMicBtn'), IDLE_BUTTON, 'a start by the record button leaves it enabled');

    await page.click('#toggleMicBtn');
    assert.deepEqual(await buttonState(page, 'toggleMicBtn'), IDLE_BUTTON);
    await page.evaluate(() => window.micHold.release());
    await page.waitForFunction(() => !document.getElementById('toggleRecordBtn').disabled);

    assert.equal(await text(page, 'recordStatusText'), DENIED);
    assert.deepEqual(await page.evaluate(() => window.micHold.streams[0].getTracks().map((t) => t.readyState)), ['ended']);
    assert.deepEqual(await buttonState(page, 'toggleRecordBtn'), {
      label: 'Start Recording',
      classes: ['btn-ghost'],
      icon: 'svg',
      disabled: false,
    });
    assert.deepEqual(await listenState(page), { status: 'Microphone not started', live: false, readout: IDLE_READOUT });
    assert.ok(console.some((m) => m.type === 'error' && m.text.startsWith('Microphone access failed')));

    // No block of the void start reaches the page, and the page is idle: the next press listens.
    await page.waitForTimeout(300);
    assert.deepEqual(await page.evaluate(() => [window.liveProbe.blocks, window.fakeMidi.sent.length]), [0, 0]);
    await startListening(page);
    await when(page, lastIsOn);
    assert.equal(await page.evaluate(() => window.micHold.requests), 2);
    await context.close();
  });
});

describe('a tone below the noise gate', () => {
  let browser;
  before(async () => {
    // A sine of amplitude 0.005 has an rms of about 0.0035, below the default gate of -40 dB (0.01).
    browser = await launchWithMicrophone(tones([[440, 1]], { amplitude: 0.005 }));
  });
  after(async () => {
    await browser?.close();
  });

  test('shows its note in the readout and sends nothing, until the gate is lowered', async () => {
    const { page, context } = await openLivePage(browser);
    await chooseOutput(page, 'p1');
    await startListening(page);
    // Taken while the readout shows the tone: a loaded machine may break it for a moment.
    const heard = await when(page, `(state, start) => (${blocksPassed(20)})(state, start) && state.readouts.at(-1)?.note === 'A4'`);
    const shown = await page.evaluate(() => window.liveProbe.readouts.map(({ note, sub, silent }) => [note, sub, silent]));
    assert.ok(shown.some((state) => state.join() === ['A4', '440.0 Hz  (+0c)', false].join()), JSON.stringify(shown));
    assert.ok(heard.meterBefore > 0);
    assert.deepEqual(heard.before, []);

    await setSlider(page, 'gate', -60);
    const { before: sent } = await when(page, lastIsOn);
    assert.deepEqual(noteBytes(sent)[0], [0x90, 69]);
    await context.close();
  });
});

describe('a refused microphone', () => {
  let browser;
  before(async () => {
    browser = await launchWithMicrophone(MELODY, { grantMicrophone: false });
  });
  after(async () => {
    await browser?.close();
  });

  test('leaves the page idle with the failure on the first status line, and the next press asks again', async () => {
    const countRequests = () => {
      const request = MediaDevices.prototype.getUserMedia;
      window.micRequests = 0;
      MediaDevices.prototype.getUserMedia = function (...args) {
        window.micRequests++;
        return request.apply(this, args);
      };
    };
    const { page, context, console } = await openLivePage(browser, { initScripts: [countRequests] });
    await page.click('#toggleMicBtn');
    await page.waitForFunction((denied) => document.getElementById('statusText').textContent === denied, DENIED, {
      timeout: 15000,
    });
    assert.deepEqual(await buttonState(page, 'toggleMicBtn'), IDLE_BUTTON);
    assert.equal(await page.evaluate(() => document.getElementById('statusDot').classList.contains('live')), false);
    const failures = console.filter((m) => m.type === 'error' && m.text.startsWith('Microphone access failed'));
    assert.equal(failures.length, 1);
    assert.match(failures[0].text, /NotAllowedError/);
    assert.equal(await text(page, 'recordStatusText'), 'Not recording', 'the record line belongs to the record button');

    await context.grantPermissions(['microphone'], { origin: ORIGIN });
    await startListening(page);
    assert.equal(await page.evaluate(() => window.micRequests), 2);
    assert.deepEqual(await buttonState(page, 'toggleMicBtn'), LISTENING_BUTTON);
    await context.close();
  });
});

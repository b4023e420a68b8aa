// What brings the microphone to the page: the track's own frames where the page can read them,
// else the audio worklet where the context has one, else the script-processing node (also where
// the worklet's module does not load); the same results from each for the same samples; and
// starts and stops that overlap a pending worklet load or microphone request.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { installEngine } from './engine_in_page.js';
import {
  SAMPLE_RATE,
  buttonState,
  chooseOutput,
  clickOn,
  keepDelivered,
  lastIsOn,
  launchWithMicrophone,
  offCount,
  openLivePage,
  referenceRecording,
  startListening,
  text,
  tones,
  when,
} from './live_fixtures.js';

const DENIED = 'Microphone access denied or unavailable';
const LISTEN_IDLE = { label: 'Start Listening', classes: ['btn-primary'], icon: 'svg', disabled: false };
const LISTENING = { label: 'Stop Listening', classes: ['btn-danger'], icon: 'svg', disabled: false };

// A4, B4 straight after it (a legato change), a rest, E4 and a rest.
const MELODY = tones([
  [440, 0.6],
  [493.88, 0.6],
  [0, 1.0],
  [329.63, 0.6],
  [0, 0.6],
]);

// Init scripts that take the track's frames away from the page, then the worklet, one way or the
// other.
const NO_TRACK = () => {
  delete window.MediaStreamTrackProcessor;
};
const NO_WORKLET = () => {
  delete BaseAudioContext.prototype.audioWorklet;
};
const MODULE_FAILS = () => {
  AudioWorklet.prototype.addModule = () => Promise.reject(new DOMException('no module here', 'AbortError'));
};

describe('listening to a melody', () => {
  let browser;
  before(async () => {
    browser = await launchWithMicrophone(MELODY);
  });
  after(async () => {
    await browser?.close();
  });

  for (const { name, capture, initScripts, blockLength, warned } of [
    // The fake device hands over 10 ms frames.
    { name: "the track's frames", capture: 'track', initScripts: [], blockLength: 441, warned: false },
    { name: 'the worklet, one hop per block', capture: 'worklet', initScripts: [NO_TRACK], blockLength: 512, warned: false },
    { name: 'a context without a worklet: the script-processing node', capture: 'script', initScripts: [NO_TRACK, NO_WORKLET], blockLength: 2048, warned: false },
    { name: "a worklet whose module fails: the script-processing node", capture: 'script', initScripts: [NO_TRACK, MODULE_FAILS], blockLength: 2048, warned: true },
  ]) {
    test(`${name} gives what blocks of 2048 give for the same samples: MIDI bytes, their hops, the recording`, async () => {
      const { page, context, console } = await openLivePage(browser, { initScripts: [...initScripts, keepDelivered] });
      await chooseOutput(page, 'p1');
      await installEngine(page);
      // The recording starts the microphone, so it holds every sample the page was given.
      const { before: sent } = await when(page, offCount(3), clickOn('toggleRecordBtn'), { prelude: clickOn('toggleRecordBtn') });
      assert.deepEqual(await buttonState(page, 'toggleMicBtn'), LISTEN_IDLE, 'the recording stopped the microphone it started');
      const [download] = await Promise.all([page.waitForEvent('download'), page.click('#downloadRecordingBtn')]);
      const recordedFile = [...(await readFile(await download.path()))];

      // The samples delivered, run through a fresh detector and tracker in blocks of 2048, with
      // the recording's closing note-offs at their end.
      const reference = await referenceRecording(page, SAMPLE_RATE, 2048);

      assert.equal(await page.evaluate(() => window.liveProbe.kind), capture);
      assert.ok(reference.lengths.every((length) => length === blockLength), `blocks of ${blockLength}`);
      assert.ok(reference.live.length >= 6, 'the melody gave its notes');
      assert.deepEqual(
        sent.map(({ bytes }) => bytes),
        reference.live.map(({ type, note, velocity }) => (type === 'on' ? [0x90, note, velocity] : [0x80, note, 0])),
      );
      // Each message left during the block that holds the sample completing its hop. Under load
      // the script-processing node may lose blocks, which the recording counts as time but which
      // move no delivered sample.
      const blockStarts = reference.lengths.map((_, k) => k * blockLength);
      sent.forEach(({ block }, k) => {
        const { streamIndex } = reference.live[k];
        assert.ok(streamIndex >= blockStarts[block - 1] && streamIndex < blockStarts[block - 1] + blockLength, `message ${k} in block ${block}`);
      });
      assert.deepEqual(recordedFile, reference.file);
      assert.equal(console.some((m) => m.type === 'warning' && m.text.startsWith('The capture worklet did not load')), warned);
      await context.close();
    });
  }
});

// Holds the first microphone request or the first worklet load of the page until the test
// releases it; later ones pass straight through. window.held: { waiting, release(), streams (every
// stream granted), captures (readers of a track's frames and worklet nodes made) }.
const holdFirst = (what) => {
  const held = (window.held = { waiting: false, streams: [], captures: 0 });
  const released = new Promise((resolve) => {
    held.release = resolve;
  });
  let first = true;
  const hold = async (result) => {
    if (first) {
      first = false;
      held.waiting = true;
      await released;
    }
    return result;
  };
  const request = MediaDevices.prototype.getUserMedia;
  MediaDevices.prototype.getUserMedia = async function (...args) {
    const stream = await request.apply(this, args);
    held.streams.push(stream);
    return what === 'microphone' ? hold(stream) : stream;
  };
  const load = AudioWorklet.prototype.addModule;
  AudioWorklet.prototype.addModule = async function (...args) {
    const loaded = await load.apply(this, args);
    return what === 'worklet' ? hold(loaded) : loaded;
  };
  const Node = window.AudioWorkletNode;
  window.AudioWorkletNode = class extends Node {
    constructor(...args) {
      super(...args);
      held.captures++;
    }
  };
  const Processor = window.MediaStreamTrackProcessor;
  window.MediaStreamTrackProcessor = class extends Processor {
    constructor(...args) {
      super(...args);
      held.captures++;
    }
  };
};

describe('a stop while a start waits', () => {
  let browser;
  before(async () => {
    browser = await launchWithMicrophone(tones([[440, 0.6], [0, 0.6]]));
  });
  after(async () => {
    await browser?.close();
  });

  for (const what of ['worklet', 'microphone']) {
    for (const secondStart of [false, true]) {
      test(`for the ${what}${secondStart ? ', then a second start' : ''}: the first start fails and leaves nothing running`, async () => {
        const { page, context } = await openLivePage(browser, { initScripts: [`(${holdFirst})(${JSON.stringify(what)})`] });
        await chooseOutput(page, 'p1');
        // The record button starts the microphone and leaves the listen button free to stop it.
        await page.click('#toggleRecordBtn');
        await page.waitForFunction(() => window.held.waiting);
        await page.click('#toggleMicBtn');
        assert.deepEqual(await buttonState(page, 'toggleMicBtn'), LISTEN_IDLE);
        if (secondStart) await startListening(page);
        await page.evaluate(() => window.held.release());
        await page.waitForFunction(() => !document.getElementById('toggleRecordBtn').disabled);
        assert.equal(await text(page, 'recordStatusText'), DENIED);

        const streams = () => page.evaluate(() => window.held.streams.map((s) => s.getTracks().map((t) => t.readyState)));
        if (secondStart) {
          // The second start owns the page: it listens through its own capture, the only one made.
          await when(page, lastIsOn);
          assert.deepEqual(await buttonState(page, 'toggleMicBtn'), LISTENING);
          assert.equal(await text(page, 'statusText'), `Listening at ${SAMPLE_RATE} Hz`);
          assert.deepEqual(await streams(), [['ended'], ['live']]);
          assert.equal(await page.evaluate(() => window.held.captures), 1);
        } else {
          assert.deepEqual(await streams(), [['ended']]);
          assert.equal(await text(page, 'statusText'), 'Microphone not started');
          // The void start has failed, and made no capture; the next press listens through the
          // one capture it makes.
          assert.deepEqual(await page.evaluate(() => [window.liveProbe.blocks, window.held.captures]), [0, 0]);
          await startListening(page);
          await when(page, lastIsOn);
          assert.equal(await page.evaluate(() => window.liveProbe.kind), 'track');
          assert.equal(await page.evaluate(() => window.held.captures), 1);
        }
        await context.close();
      });
    }
  }

  test('a stop that closes the context while its worklet module loads makes the start fail, not hang', async () => {
    const { page, context } = await openLivePage(browser);
    // The record button's start, stopped by the listen button before the module can have loaded.
    await page.evaluate(() => {
      document.getElementById('toggleRecordBtn').click();
      document.getElementById('toggleMicBtn').click();
    });
    await page.waitForFunction(() => !document.getElementById('toggleRecordBtn').disabled);
    assert.equal(await text(page, 'recordStatusText'), DENIED);
    await startListening(page);
    await context.close();
  });
});

// Listening through a real sound stack: a private PulseAudio whose null sink's monitor is the
// microphone, Chromium's own capture (no fake device), and tones played into the sink. Through
// every capture path, and beside two busy loops, every sample that the capture delivers reaches
// the detector once and in order: the recording holds exactly the notes that the delivered
// samples give, and the page reports a gap in the blocks' stream positions exactly where the
// browser's capture left one (a loaded machine can make it skip), and no loss where the blocks
// are counted. The live tests that accept "one or more notes" for a steady tone where a loaded
// machine stutters lean on this check: the page itself loses nothing. A page thread held busy for
// seconds while recording loses nothing either.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { readFile } from 'node:fs/promises';
import { installEngine } from './engine_in_page.js';
import { launchBrowser } from './harness.js';
import {
  chooseOutput,
  clickOn,
  isOn,
  lastIsOn,
  keepDelivered,
  offCount,
  openLivePage,
  readMidiFile,
  referenceRecording,
  startListening,
  text,
  tones,
  when,
} from './live_fixtures.js';
import { startSoundServer } from './sound_server.js';

const RATE = 44100;

// Init scripts that take the faster paths away, one after the other.
const NO_TRACK = () => {
  delete window.MediaStreamTrackProcessor;
};
const NO_WORKLET = () => {
  delete window.MediaStreamTrackProcessor;
  delete BaseAudioContext.prototype.audioWorklet;
};

// What the page said about the capture: a skip in the stream, or a path it could not use.
const captureWarnings = (console) =>
  console.filter((m) => m.type === 'warning' && /capture|frames/.test(m.text)).map((m) => m.text);

// Two processes that keep both cores busy until stopped.
function busyLoops() {
  const loops = [0, 1].map(() => spawn(process.execPath, ['-e', 'for (;;) {}'], { stdio: 'ignore' }));
  return () => Promise.all(loops.map((loop) => new Promise((resolve) => (loop.once('exit', resolve), loop.kill('SIGKILL')))));
}

describe('through a private sound server', () => {
  let server;
  let browser;
  before(async () => {
    server = await startSoundServer({ rate: RATE });
    browser = await launchBrowser(['--use-fake-ui-for-media-stream'], { env: server.env });
  });
  after(async () => {
    await browser?.close();
    await server?.stop();
  });

  test('a tone played into the sink reads A4, and its note-on and note-off reach the port', async () => {
    const { page, context, console } = await openLivePage(browser);
    await chooseOutput(page, 'p1');
    await startListening(page);
    assert.equal(await text(page, 'statusText'), `Listening at ${RATE} Hz`);
    assert.equal(await page.evaluate(() => window.liveProbe.kind), 'track', "the capture's own frames");
    const played = server.play(tones([[440, 1.2]], { sampleRate: RATE }), RATE);
    await page.waitForFunction(() => document.getElementById('noteReadout').textContent === 'A4', null, { timeout: 20000 });
    await played;
    const { before: sent } = await when(page, offCount(1));
    assert.deepEqual(sent.slice(0, 2).map(({ bytes }) => bytes.slice(0, 2)), [[0x90, 69], [0x80, 69]]);
    assert.deepEqual(captureWarnings(console), []);
    await context.close();
  });

  for (const { capture, initScripts } of [
    { capture: 'track', initScripts: [] },
    { capture: 'worklet', initScripts: [NO_TRACK] },
    { capture: 'script', initScripts: [NO_WORKLET] },
  ]) {
    test(`${capture}: beside two busy loops every delivered sample reaches the detector once and in order`, async () => {
      const { page, context, console } = await openLivePage(browser, { initScripts: [...initScripts, keepDelivered] });
      await chooseOutput(page, 'p1');
      await installEngine(page);
      await page.click('#toggleRecordBtn');
      await page.waitForFunction(() => document.getElementById('toggleRecordBtn').lastChild.textContent === 'Stop Recording');
      assert.equal(await page.evaluate(() => window.liveProbe.kind), capture);
      const stopLoops = busyLoops();
      try {
        // A4 and silence, three times over: a note-on and a note-off each.
        await server.play(tones([[440, 0.6], [0, 0.6], [440, 0.6], [0, 0.6], [440, 0.6], [0, 0.8]], { sampleRate: RATE }), RATE);
        await when(page, offCount(1), clickOn('toggleRecordBtn'));
      } finally {
        await stopLoops();
      }
      const [download] = await Promise.all([page.waitForEvent('download'), page.click('#downloadRecordingBtn')]);
      const recordedFile = [...(await readFile(await download.path()))];

      const { lengths, file } = await referenceRecording(page, RATE, 2048);
      const positions = await page.evaluate(() => window.positions);
      // Each block starts where the one before ended, or the page says how much the capture lost
      // there. The worklet's positions are its frame counts; the other paths' blocks carry none (a
      // frame's timestamp moves with the sound server's latency estimate): they are counted
      // against the time that passed.
      const losses = [];
      let end = positions[0] ?? 0;
      positions.forEach((reported, k) => {
        const position = reported ?? end;
        assert.ok(position >= end, `block ${k} at ${position} repeats samples before ${end}`);
        if (position !== end) losses.push(`The live capture lost ${position - end} samples of audio at ${RATE} Hz`);
        end = position + lengths[k];
      });
      // Where the blocks are counted, what the page found lost cannot be checked here, but the
      // recording must count it.
      if (capture === 'worklet') assert.deepEqual(captureWarnings(console), losses);
      assert.deepEqual(recordedFile, file, 'the recording is what the delivered samples give, with the time found lost');
      await context.close();
    });
  }

  // The new lowest note (200 Hz) has taken effect once a block shows its hop of 128: the track's
  // frames of 1024 then hold eight hops, the worklet's blocks are one hop long.
  for (const { capture, initScripts, newHop } of [
    { capture: 'track', initScripts: [], newHop: 'window.liveProbe.lastHops === 8' },
    { capture: 'worklet', initScripts: [NO_TRACK], newHop: 'window.liveProbe.lastBlock.length === 128' },
  ]) {
    test(`${capture}: a new lowest note while a note sounds ends it first, the tone comes back at once, and the recording goes on`, async () => {
      const { page, context } = await openLivePage(browser, { initScripts });
      await chooseOutput(page, 'p1');
      await page.click('#toggleRecordBtn');
      await page.waitForFunction(() => document.getElementById('toggleRecordBtn').lastChild.textContent === 'Stop Recording');
      const played = server.play(tones([[440, 2.5]], { sampleRate: RATE }), RATE);
      const change = `() => { const list = document.getElementById('lowestNote'); list.value = '200';
        list.dispatchEvent(new Event('change', { bubbles: true })); }`;
      const { before, produced } = await when(page, ({ sent }) => sent.length === 1, change);
      assert.deepEqual(before.map(({ bytes }) => bytes), [[0x90, 69, before[0].bytes[2]]]);
      assert.deepEqual(produced.map(({ bytes }) => bytes), [[0x80, 69, 0]], 'the sounding note ends at the change');
      // A loaded machine may break the tone into more notes within one block: the third message is
      // the tone's return.
      const { before: again } = await when(page, ({ sent }) => sent.length >= 3);
      assert.deepEqual(again[2].bytes.slice(0, 2), [0x90, 69], 'the tone sounds again');
      // The capture learns the new hop by a message, so under load a block or two of the old
      // length may still come after the note is back; what counts is that the blocks follow.
      const { before: sent } = await when(page, `() => ${newHop}`, clickOn('toggleRecordBtn'));
      await page.waitForFunction(() => !document.getElementById('recordingActions').hidden);
      // The recording holds what was sent (a loaded machine may break the tone into more notes),
      // and a note still sounding at its end closes there.
      const [download] = await Promise.all([page.waitForEvent('download'), page.click('#downloadRecordingBtn')]);
      const { events } = readMidiFile(await readFile(await download.path()));
      const live = sent.map(({ bytes }) => bytes);
      if (live.at(-1)[0] === 0x90) live.push([0x80, live.at(-1)[1], 0]);
      assert.deepEqual(
        events.map(({ status, note, velocity }) => [status, note, velocity]),
        live,
      );
      assert.ok(events[1].tick < events[2].tick, 'the tone comes back after the window has filled again');
      await played;
      await context.close();
    });
  }
  test('a page held busy for 3 s while recording: every note reaches the port, and the recording holds them where they were played', async () => {
    const { page, context, console } = await openLivePage(browser);
    await chooseOutput(page, 'p1');
    await startListening(page);
    const start = await when(page, () => true, clickOn('toggleRecordBtn'));
    // A scale of eight notes, 0.4 s each with 0.4 s between: the page is held from the first
    // note-on for 3 s, as a long layout or a slow extension can hold it.
    const scale = [[261.63, 60], [293.66, 62], [329.63, 64], [349.23, 65], [392, 67], [440, 69], [493.88, 71], [523.25, 72]];
    const played = server.play(tones(scale.flatMap(([frequency]) => [[frequency, 0.4], [0, 0.4]]), { sampleRate: RATE }), RATE);
    await when(page, lastIsOn, '() => { for (const end = performance.now() + 3000; performance.now() < end; ); }');
    await played;
    const stop = await when(page, '({ sent }) => sent.some(({ bytes }) => bytes[0] === 0x80 && bytes[1] === 72)', clickOn('toggleRecordBtn'));

    // A loaded machine may break a tone into several notes; the notes themselves all come, in order.
    const distinct = (notes) => notes.filter((note, k) => note !== notes[k - 1]);
    const notes = scale.map(([, note]) => note);
    assert.deepEqual(distinct(stop.before.filter(({ bytes }) => isOn(bytes)).map(({ bytes }) => bytes[1])), notes);
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#downloadRecordingBtn')]);
    const { events, metas } = readMidiFile(await readFile(await download.path()));
    const ons = events.filter(({ status }) => status === 0x90);
    assert.deepEqual(distinct(ons.map(({ note }) => note)), notes);
    // Each note begins 0.8 s after the one before, at 960 ticks a second, within the detector's
    // jitter: no stretch of the stall is missing from the file.
    const firstTicks = notes.map((note) => ons.find((on) => on.note === note).tick);
    firstTicks.slice(1).forEach((tick, k) => assert.ok(Math.abs(tick - firstTicks[k] - 768) < 96, `note ${k + 1} at ${tick - firstTicks[k]} ticks after the one before`));
    // The recording lasts as long as the blocks it was given: it began with the first after the
    // press, and ended with the one that brought the last note-off.
    const seconds = (stop.samples - start.samples) / RATE;
    assert.ok(metas.at(-1).tick <= Math.round(seconds * 960), 'the file ends within the recording');
    assert.equal((await text(page, 'recordStatusText')).match(/\((\d+\.\d)s\)/)[1], seconds.toFixed(1));
    assert.deepEqual(captureWarnings(console), []);
    await context.close();
  });
});

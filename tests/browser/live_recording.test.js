// Live recording with the fake microphone playing known notes: how a recording starts and ends
// beside listening, its status line and download area, and the file that it offers, read back.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { installEngine } from './engine_in_page.js';
import { ORIGIN } from './harness.js';
import {
  BLOCK,
  SAMPLE_RATE,
  both,
  buttonState,
  chooseOutput,
  clickOn,
  isOn,
  keepDelivered,
  lastIsOff,
  lastIsOn,
  launchWithMicrophone,
  moveSlider,
  notePassed,
  offCount,
  offsSince,
  onlyNeededBlocks,
  openLivePage,
  readMidiFile,
  referenceRecording,
  sentAtLeast,
  setSlider,
  startListening,
  text,
  tones,
  when,
} from './live_fixtures.js';

// A4, a rest, B4, a rest: 1.8 s, looped by the fake microphone.
const TWO_NOTES = tones([
  [440, 0.5],
  [0, 0.4],
  [493.88, 0.5],
  [0, 0.4],
]);

const TICKS_PER_SECOND = 960;
const FILE_NAME = /^mivo-recording-(\d{4})-(\d{2})-(\d{2})T(\d{2})-(\d{2})-(\d{2})-(\d{3})Z\.mid$/;
const RECORD_IDLE = { label: 'Start Recording', classes: ['btn-ghost'], icon: 'svg', disabled: false };
const RECORDING = { label: 'Stop Recording', classes: ['btn-danger'], icon: 'svg', disabled: false };
const LISTEN_IDLE = { label: 'Start Listening', classes: ['btn-primary'], icon: 'svg', disabled: false };
const LISTENING = { label: 'Stop Listening', classes: ['btn-danger'], icon: 'svg', disabled: false };

const recordState = (page) =>
  page.evaluate(() => ({
    status: document.getElementById('recordStatusText').textContent,
    dot: document.getElementById('recordDot').classList.contains('recording'),
    download: !document.getElementById('recordingActions').hidden,
  }));

// A note sounds and has sounded for `count` blocks.
const noteHeldFor = (count) =>
  `({ sent, blocks }) => sent.length > 0 && (sent.at(-1).bytes[0] & 0xf0) === 0x90 && blocks >= sent.at(-1).block + ${count}`;

// `count` notes begun on the port since the wait began, each on another note than the note-on
// before it: a tone begun again, or broken in two by a loaded machine, begins once.
const notesBegunSince = (count) => `({ sent }, start) => {
  const ons = sent.map((m, k) => [k, m.bytes]).filter(([, bytes]) => (bytes[0] & 0xf0) === 0x90);
  return ons.filter(([k, bytes], i) => k >= start.sent && bytes[1] !== ons[i - 1]?.[1][1]).length >= ${count};
}`;

const waitForRecording = (page) =>
  page.waitForFunction(() => document.getElementById('recordStatusText').textContent === 'Recording...', null, {
    timeout: 15000,
  });

// The seconds of a result sentence, and the sentence's own shape.
function recordedSeconds(sentence, count) {
  const match = sentence.match(/^(\d+) notes? recorded \((\d+\.\d)s\)\.$/);
  assert.ok(match, sentence);
  assert.equal(Number(match[1]), count);
  assert.equal(sentence.includes(' notes '), count !== 1, sentence);
  return match[2];
}

async function downloadRecording(page) {
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#downloadRecordingBtn')]);
  const bytes = await readFile(await download.path());
  return { name: download.suggestedFilename(), bytes, midi: readMidiFile(bytes) };
}

// The file's notes as [status, note, velocity]; its shape checked on the way.
function notesOf(midi) {
  assert.deepEqual(
    { format: midi.format, tracks: midi.tracks, division: midi.division },
    { format: 0, tracks: 1, division: 480 },
  );
  assert.deepEqual(midi.metas[0], { tick: 0, type: 0x51, data: [0x07, 0xa1, 0x20] });
  assert.equal(midi.metas.length, 2);
  assert.equal(midi.metas[1].type, 0x2f);
  assert.equal(midi.metas[1].tick, midi.events.at(-1).tick);
  const ticks = midi.events.map((event) => event.tick);
  assert.deepEqual([...ticks].sort((a, b) => a - b), ticks);
  return midi.events.map(({ status, note, velocity }) => [status, note, velocity]);
}

describe('recording with the microphone granted', () => {
  let browser;
  before(async () => {
    browser = await launchWithMicrophone(TWO_NOTES);
  });
  after(async () => {
    await browser?.close();
  });

  async function recordingPage(initScripts = []) {
    const opened = await openLivePage(browser, { initScripts });
    await chooseOutput(opened.page, 'p1');
    return opened;
  }

  test('started without listening: starts the microphone, records the notes, and its end stops it', async () => {
    const { page, context } = await recordingPage();
    // The file name must carry UTC even where the local time is half a day ahead.
    const cdp = await context.newCDPSession(page);
    await cdp.send('Emulation.setTimezoneOverride', { timezoneId: 'Pacific/Auckland' });
    assert.ok((await page.evaluate(() => new Date().getTimezoneOffset())) <= -720);
    assert.deepEqual(await recordState(page), { status: 'Not recording', dot: false, download: false });

    // The press, and the record button as it waits for the microphone; then the channel moves
    // during the first note and again at the end: the file takes the last.
    const press = `() => {
      const button = document.getElementById('toggleRecordBtn');
      button.click();
      window.starting = { label: button.lastChild.textContent, disabled: button.disabled };
    }`;
    await when(page, lastIsOn, moveSlider('midiChannel', 3), { prelude: press });
    assert.deepEqual(await page.evaluate(() => window.starting), { label: 'Start Recording', disabled: true });
    assert.deepEqual(await recordState(page), { status: 'Recording...', dot: true, download: false });
    assert.deepEqual(await buttonState(page, 'toggleRecordBtn'), RECORDING);
    assert.deepEqual(await buttonState(page, 'toggleMicBtn'), LISTENING);

    // Ended between notes, after at least one more; how many have passed by then depends on how
    // fast the machine answers the checks above.
    const end = await when(page, `(state) => (${offCount(2)})(state) && (${lastIsOff})(state)`,
      both(moveSlider('midiChannel', 5), clickOn('toggleRecordBtn')));
    assert.deepEqual(end.produced, []);
    // Live, the first note ends on the channel it began on, and the later ones are on channel 3.
    const live = end.before.map(({ bytes }) => bytes);
    const statuses = live.map(([status]) => status);
    assert.deepEqual(statuses.slice(0, 2), [0x90, 0x80]);
    assert.deepEqual(statuses.slice(2), statuses.slice(2).map((_, i) => (i % 2 ? 0x82 : 0x92)));

    const state = await recordState(page);
    recordedSeconds(state.status, live.filter(isOn).length);
    assert.deepEqual({ dot: state.dot, download: state.download }, { dot: false, download: true });
    assert.deepEqual(await buttonState(page, 'toggleRecordBtn'), RECORD_IDLE);
    assert.deepEqual(await buttonState(page, 'toggleMicBtn'), LISTEN_IDLE);
    assert.equal(await text(page, 'statusText'), 'Microphone not started');

    const first = await downloadRecording(page);
    const parts = first.name.match(FILE_NAME);
    assert.ok(parts, first.name);
    const [year, month, day, hours, minutes, seconds, ms] = parts.slice(1).map(Number);
    const named = Date.UTC(year, month - 1, day, hours, minutes, seconds, ms);
    assert.ok(named >= end.timeBefore && named <= end.timeAfter, `${first.name} for ${new Date(end.timeBefore).toISOString()}`);
    assert.deepEqual(
      notesOf(first.midi),
      live.map(([status, note, velocity]) => [(status & 0xf0) | 4, note, velocity]),
    );
    assert.ok(first.midi.events[0].tick > 0);

    // The same file again, as often as asked.
    const again = await downloadRecording(page);
    assert.equal(again.name, first.name);
    assert.deepEqual(again.bytes, first.bytes);
    await context.close();
  });

  test('begun while listening: a sounding note enters once stable, and the end leaves listening running', async () => {
    const { page, context } = await recordingPage([keepDelivered]);
    await installEngine(page);
    await startListening(page);
    const start = await when(page, lastIsOn, clickOn('toggleRecordBtn'));
    await waitForRecording(page);
    const end = await when(page, offsSince(2), clickOn('toggleRecordBtn'));
    assert.deepEqual(end.produced, []);
    const live = end.before.slice(start.before.length - 1).map(({ bytes }) => [bytes[0], bytes[1]]);
    const state = await recordState(page);
    assert.deepEqual(await buttonState(page, 'toggleMicBtn'), LISTENING);
    assert.match(await text(page, 'statusText'), /^Listening at \d+ Hz$/);
    await when(page, sentAtLeast(end.before.length + 1));

    // The recording is what a tracker begun at the press makes of the hops that the live detector,
    // running since listening began, gives for the blocks up to the second press. A loaded machine
    // may break a tone into several notes live; the recording then breaks it alike.
    const { midi, bytes } = await downloadRecording(page);
    const reference = await referenceRecording(page, SAMPLE_RATE, 2048, { from: start.blocks, to: end.blocks });
    assert.deepEqual([...bytes], reference.file);
    const recorded = notesOf(midi);
    recordedSeconds(state.status, recorded.filter(([status]) => status === 0x90).length);
    // A note enters once it has been stable for the tracker's attack, never at the recording's
    // first sample. Which note comes first is the reference's to say: a tone that breaks up just
    // after the press may never be stable again before the next note, though it sounded live.
    assert.ok(midi.events[0].tick > 0, `note-on at tick ${midi.events[0].tick}`);
    assert.deepEqual(
      recorded.slice(-2).map(([status, note]) => [status, note]),
      live.slice(-2),
    );
    await context.close();
  });

  test('begun while listening with nothing following the blocks till then: the notes sent live, as far apart as they were played', async () => {
    const { page, context } = await recordingPage([onlyNeededBlocks]);
    await startListening(page);
    const start = await when(page, lastIsOff, clickOn('toggleRecordBtn'));
    await waitForRecording(page);
    const end = await when(page, offsSince(2), clickOn('toggleRecordBtn'));
    const liveOns = end.before.slice(start.before.length).filter(({ bytes }) => isOn(bytes));
    const { midi } = await downloadRecording(page);
    const fileOns = midi.events.filter(({ status }) => isOn([status]));
    assert.deepEqual(
      fileOns.map(({ note }) => note),
      liveOns.map(({ bytes }) => bytes[1]),
    );
    // A note-on left with the block whose place on the timeline it carries; in the file it sits at
    // its hop, within that block.
    const tolerance = BLOCK / SAMPLE_RATE + 1 / TICKS_PER_SECOND;
    for (let k = 1; k < liveOns.length; k++) {
      const played = (liveOns[k].at - liveOns[k - 1].at) / SAMPLE_RATE;
      const recorded = (fileOns[k].tick - fileOns[k - 1].tick) / TICKS_PER_SECOND;
      assert.ok(Math.abs(recorded - played) <= tolerance, `${recorded} s apart in the file, ${played} s live`);
    }
    await context.close();
  });

  test('with Clean Up Notes: the port gets the notes played, the file has them cleaned up from the hops', async () => {
    const { page, context } = await recordingPage([keepDelivered]);
    await installEngine(page);
    await page.locator('#cleanNotes + .switch-track').click();
    await startListening(page);
    const start = await when(page, lastIsOn, clickOn('toggleRecordBtn'));
    await waitForRecording(page);
    const end = await when(page, offsSince(2), clickOn('toggleRecordBtn'));
    await when(page, sentAtLeast(end.before.length + 1));
    const { bytes } = await downloadRecording(page);
    const reference = await referenceRecording(page, SAMPLE_RATE, 2048, { from: start.blocks, to: end.blocks });
    const cleaned = await referenceRecording(page, SAMPLE_RATE, 2048, { from: start.blocks, to: end.blocks, clean: true });
    assert.notDeepEqual(cleaned.file, reference.file);
    assert.deepEqual([...bytes], cleaned.file);
    // The port got the notes played, in order: on these clean tones the live rules name what the
    // tracker names (their own messages are held against mivo-convert's in live_clean_notes).
    const sentLive = end.before.slice(start.before.length).map(({ bytes: b }) => [b[0] & 0xf0, b[1]]);
    const referenceLive = reference.live.map(({ type, note }) => [type === 'on' ? 0x90 : 0x80, note]);
    assert.deepEqual(sentLive, referenceLive.slice(referenceLive.length - sentLive.length));
    await context.close();
  });

  test('at 90 bpm in 3/4 on a 1/16 grid at 75 %: the file is the engine\'s for those hops and that placing', async () => {
    const { page, context } = await recordingPage([keepDelivered]);
    await installEngine(page);
    await page.fill('#tempo', '90');
    await page.selectOption('#meter', '3/4');
    await page.selectOption('#quantize', '1/16');
    await page.fill('#quantizeStrength', '75');
    await startListening(page);
    const start = await when(page, lastIsOn, clickOn('toggleRecordBtn'));
    await waitForRecording(page);
    const end = await when(page, offsSince(2), clickOn('toggleRecordBtn'));
    await when(page, sentAtLeast(end.before.length + 1));
    const { bytes } = await downloadRecording(page);
    const blocks = { from: start.blocks, to: end.blocks };
    const plain = await referenceRecording(page, SAMPLE_RATE, 2048, blocks);
    const beats = { bpm: 90, meter: '3/4', grid: '1/16', strength: 0.75 };
    const placed = await referenceRecording(page, SAMPLE_RATE, 2048, { ...blocks, beats });
    assert.notDeepEqual(placed.file, plain.file);
    assert.deepEqual([...bytes], placed.file);
    await context.close();
  });

  // A list's choice as a user makes it, for `when`.
  const choose = (id, value) =>
    `() => { const list = document.getElementById(${JSON.stringify(id)}); list.value = ${JSON.stringify(value)};` +
    ` list.dispatchEvent(new Event('change', { bubbles: true })); }`;

  // Made in a rest after two notes: the notes after it are sent under their new names (A4 and B4
  // become `names`), or found by a detector with a smaller window and hop, and the file keeps every
  // note as sent, where it was played.
  for (const { change, action, names } of [
    { change: 'a transposition', action: moveSlider('transpose', 5), names: [74, 76] },
    { change: 'a key and scale', action: both(choose('scaleKey', 'C#'), choose('scaleType', 'major')), names: [70, 72] },
    { change: 'a new lowest note', action: choose('lowestNote', '400'), names: [69, 71] },
  ]) {
    test(`with Clean Up Notes, ${change} while recording keeps every note where it was played`, async () => {
      const { page, context } = await recordingPage();
      await page.locator('#cleanNotes + .switch-track').click();
      await startListening(page);
      const start = await when(page, lastIsOff, clickOn('toggleRecordBtn'));
      await waitForRecording(page);
      const changed = await when(page, offsSince(2), action);
      const end = await when(page, offsSince(2), clickOn('toggleRecordBtn'));
      // A loaded machine may break a tone into several notes: each tone counts once, by its first.
      const firstOfEach = (notes) => notes.filter((note, k) => note !== notes[k - 1]);
      const sent = (from, to) => end.before.slice(from, to).filter(({ bytes }) => isOn(bytes)).map(({ bytes }) => bytes[1]);
      const before = firstOfEach(sent(start.before.length, changed.before.length));
      const after = firstOfEach(sent(changed.before.length));
      assert.ok(before.length >= 2 && before.every((note) => note === 69 || note === 71), `${before} before`);
      assert.ok(after.length >= 2 && after.every((note) => names.includes(note)), `${after} after`);

      const { midi } = await downloadRecording(page);
      const ons = midi.events.filter(({ status }) => status === 0x90).filter((on, k, all) => on.note !== all[k - 1]?.note);
      assert.deepEqual(
        ons.map(({ note }) => note),
        [...before, ...after],
      );
      // The loop's tones begin every 0.9 s (864 ticks), A4 and B4 in turn.
      ons.slice(1).forEach((on, k) => {
        const gap = on.tick - ons[k].tick;
        assert.ok(Math.abs(gap - 864) < 30, `note ${k + 1} at ${gap} ticks after the one before`);
      });
      await context.close();
    });
  }

  test("ended by the listen button's stop while a note sounds: the note closed at the recorded length of whole blocks", async () => {
    const { page, context } = await recordingPage();
    // A few blocks into a note (the first, unless a loaded machine broke the tone), so that its
    // end cannot share a tick with its start.
    const stop = await when(page, noteHeldFor(4), clickOn('toggleMicBtn'), { prelude: clickOn('toggleRecordBtn') });
    const live = stop.before.map(({ bytes }) => bytes);
    const on = live.at(-1);
    assert.deepEqual(
      stop.produced.map(({ bytes }) => bytes),
      [[0x80, on[1], 0]],
    );
    const state = await recordState(page);
    const shown = recordedSeconds(state.status, live.filter(isOn).length);
    assert.deepEqual({ dot: state.dot, download: state.download }, { dot: false, download: true });
    assert.deepEqual(await buttonState(page, 'toggleRecordBtn'), RECORD_IDLE);
    assert.deepEqual(await buttonState(page, 'toggleMicBtn'), LISTEN_IDLE);

    const { midi } = await downloadRecording(page);
    assert.deepEqual(notesOf(midi), [...live, [0x80, on[1], 0]]);
    // The closing note-off stands at the recording's length, a whole number of blocks, and the
    // sentence gives the same length in seconds.
    const lastTick = midi.events.at(-1).tick;
    const blocks = Math.round((lastTick / TICKS_PER_SECOND) * (SAMPLE_RATE / BLOCK));
    assert.equal(Math.round(((blocks * BLOCK) / SAMPLE_RATE) * TICKS_PER_SECOND), lastTick);
    assert.equal(((blocks * BLOCK) / SAMPLE_RATE).toFixed(1), shown);
    await context.close();
  });

  test("a fall-back from the track's frames to the worklet at another rate keeps the notes at their times", async () => {
    // The context runs at 48 kHz, the fake microphone's track at 44.1; the track's frames fail
    // when the test says. They pass the test's transform on the page on their way to the worker,
    // so while the page is busy they wait in the processor's queue.
    const at48k = () => {
      const Base = window.AudioContext;
      window.AudioContext = class extends Base {
        constructor(options = {}) {
          super({ sampleRate: 48000, ...options });
        }
      };
      const Processor = window.MediaStreamTrackProcessor;
      window.MediaStreamTrackProcessor = class extends Processor {
        get readable() {
          this.failing ??= super.readable.pipeThrough(
            new TransformStream({
              transform(frame, controller) {
                if (!window.failFrames) return controller.enqueue(frame);
                frame.close();
                controller.error(new Error('the capture failed'));
              },
            }),
          );
          return this.failing;
        }
      };
    };
    const { page, context, console } = await recordingPage([at48k]);
    // The frames fail as the second note begins, once the page has been busy for 250 ms: the
    // frames captured meanwhile go with the failure, as the frames that wait for a busy reader
    // would, and the recording counts their time as passed. The rest of the note that the worklet
    // hears begins it again, and counts as the same note.
    const busyThenFail = `() => {
      const end = performance.now() + 250;
      while (performance.now() < end);
      window.failFrames = true;
    }`;
    await when(page, notesBegunSince(2), busyThenFail, { prelude: clickOn('toggleRecordBtn') });
    await page.waitForFunction(() => document.getElementById('statusText').textContent === 'Listening at 48000 Hz');
    await when(page, notesBegunSince(4), clickOn('toggleRecordBtn'));
    assert.ok(console.some((m) => m.type === 'warning' && m.text.startsWith("The microphone's frames could not be read; listening through the audio worklet")));

    // The loop's notes begin every 0.9 s, A4 and B4 in turn, at 960 ticks a second (a note begun
    // again, or a tone that a loaded machine breaks, counts from its first note-on). The first
    // note came as the capture began; after it, the gaps are the loop's within the detector's
    // jitter, and across the fall-back, which came in the second note, within what the two
    // captures' delays differ by. On a loaded machine the context's own input from the
    // microphone skips or repeats a step of 4096 of its frames now and then, which no position
    // in the context's stream shows (seen as gaps 88 ticks long or short): a gap may be off by
    // one such step, but the gaps after the fall-back keep the loop's length, not 44.1/48 of it.
    const { midi } = await downloadRecording(page);
    const ons = midi.events.filter(({ status }) => status === 0x90).filter((on, k, all) => on.note !== all[k - 1]?.note);
    assert.ok(ons.length >= 6, `${ons.length} notes`);
    const inputStep = (4096 / 44100) * 960;
    const near = (gap, tolerance) => [0, inputStep, -inputStep].some((step) => Math.abs(gap - 864 - step) < tolerance);
    const gaps = ons.slice(2).map((on, k) => on.tick - ons[k + 1].tick);
    gaps.forEach((gap, k) => assert.ok(near(gap, k === 0 ? 150 : 40), `note ${k + 2} at ${gap} ticks after the one before`));
    // The median is nearer the loop's length than 44.1/48 of it (or 48/44.1), which is 70 ticks
    // or more away.
    const later = gaps.slice(1).sort((a, b) => a - b);
    const median = later[later.length >> 1];
    const misread = 864 - (864 * 44100) / 48000;
    assert.ok(Math.abs(median - 864) < misread / 2, `the gaps after the fall-back are ${median} ticks long`);
    await context.close();
  });

  test('one ended and the next begun in the same task: the blocks still on their way to the first reach neither', async () => {
    const { page, context } = await recordingPage([onlyNeededBlocks]);
    await startListening(page);
    // The worker's messages are held from A4's note-on until it has sent B4's: those blocks were
    // posted for the first recording and come to the page only after the second has begun.
    const noteOn = (note) => `({ sent }, start) => sent.slice(start.sent).some((m) => (m.bytes[0] & 0xf0) === 0x90 && m.bytes[1] === ${note})`;
    await when(page, noteOn(69), () => (window.liveProbe.held = []), { prelude: clickOn('toggleRecordBtn') });
    await page.waitForFunction(() =>
      window.liveProbe.held.some(({ data }) => data?.type === 'block' && data.messages.some((v, i) => i % 3 === 0 && v === 0 && data.messages[i + 1] === 71)),
    );
    await page.evaluate(() => {
      const button = document.getElementById('toggleRecordBtn');
      button.click();
      button.click();
      window.liveProbe.release();
    });
    assert.equal((await recordState(page)).status, 'Recording...');
    // The second recording is stopped at B4's end, before A4 comes round again.
    const offOf71 = `({ sent }, start) => sent.slice(start.sent).some((m) => (m.bytes[0] & 0xf0) === 0x80 && m.bytes[1] === 71)`;
    await when(page, offOf71, clickOn('toggleRecordBtn'));
    const notes = notesOf((await downloadRecording(page)).midi)
      .filter(([status]) => status === 0x90)
      .map(([, note]) => note);
    assert.ok(notes.includes(71), `notes recorded: ${notes}`);
    assert.ok(!notes.includes(69), `notes recorded: ${notes}`);
    await context.close();
  });

  test('a recording without notes offers no file, and a new recording drops the previous one at its start', async () => {
    const { page, context } = await recordingPage();
    await when(page, lastIsOn, clickOn('toggleRecordBtn'), { prelude: clickOn('toggleRecordBtn') });
    recordedSeconds((await recordState(page)).status, 1);
    assert.equal((await recordState(page)).download, true);

    // A gate of -10 dB lies above the tones' level: nothing they play can start a note.
    await setSlider(page, 'gate', -10);
    const restarted = await page.evaluate(() => {
      document.getElementById('toggleRecordBtn').click();
      return !document.getElementById('recordingActions').hidden;
    });
    assert.equal(restarted, true, 'the area stays until the microphone is granted');
    await waitForRecording(page);
    assert.deepEqual(await recordState(page), { status: 'Recording...', dot: true, download: false });
    // The hidden download button, were it reached, has no file to give: not during the
    // recording, and not after it.
    // A download begins within the press, with the file's object URL: a press that made none
    // offers nothing.
    const pressDownload = () =>
      page.evaluate(() => {
        const made = URL.createObjectURL;
        let files = 0;
        URL.createObjectURL = (blob) => {
          if (blob.type === 'audio/midi') files++;
          return made(blob);
        };
        document.getElementById('downloadRecordingBtn').click();
        URL.createObjectURL = made;
        return files;
      });
    assert.equal(await pressDownload(), 0);
    await when(page, notePassed('A4'), clickOn('toggleRecordBtn'));
    assert.deepEqual(await recordState(page), { status: 'Recording stopped - no notes detected.', dot: false, download: false });
    assert.deepEqual(await buttonState(page, 'toggleMicBtn'), LISTEN_IDLE);
    assert.equal(await pressDownload(), 0);
    await context.close();
  });
});

describe('recording with the microphone refused', () => {
  let browser;
  before(async () => {
    browser = await launchWithMicrophone(TWO_NOTES, { grantMicrophone: false });
  });
  after(async () => {
    await browser?.close();
  });

  test('a failed start reports on the record line and keeps the previous file', async () => {
    const { page, context, console } = await openLivePage(browser);
    await chooseOutput(page, 'p1');
    await context.grantPermissions(['microphone'], { origin: ORIGIN });
    await page.click('#toggleRecordBtn');
    await waitForRecording(page);
    await when(page, lastIsOn, clickOn('toggleRecordBtn'));
    const previous = await downloadRecording(page);

    await context.clearPermissions();
    await page.click('#toggleRecordBtn');
    await page.waitForFunction(
      () => document.getElementById('recordStatusText').textContent === 'Microphone access denied or unavailable',
      null,
      { timeout: 15000 },
    );
    assert.deepEqual(await recordState(page), {
      status: 'Microphone access denied or unavailable',
      dot: false,
      download: true,
    });
    assert.deepEqual(await buttonState(page, 'toggleRecordBtn'), RECORD_IDLE);
    assert.deepEqual(await buttonState(page, 'toggleMicBtn'), LISTEN_IDLE);
    assert.equal(await text(page, 'statusText'), 'Microphone not started');
    assert.ok(console.some((m) => m.type === 'error' && m.text.startsWith('Microphone access failed')));

    const kept = await downloadRecording(page);
    assert.equal(kept.name, previous.name);
    assert.deepEqual(kept.bytes, previous.bytes);
    await context.close();
  });
});

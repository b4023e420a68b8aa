// "Clean Up Notes" while listening: off, the port gets what the note tracker sends; on, what
// mivo-convert --live-clean sends for the same samples, each message during the block that holds
// its sample; a recording has the tracker's notes, cleaned up with the switch on, either way. The
// switch turned while a note sounds ends that note at once, and the readout names the note that
// the port sounds.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { installEngine } from './engine_in_page.js';
import { BUILD } from './harness.js';
import {
  SAMPLE_RATE,
  chooseOutput,
  clickOn,
  keepDelivered,
  lastIsOn,
  launchWithMicrophone,
  offCount,
  offsSince,
  openLivePage,
  referenceRecording,
  startListening,
  tones,
  when,
} from './live_fixtures.js';
import { writeFloatWav } from './wav.js';

const run = promisify(execFile);
const CONVERT = process.env.MIVO_CONVERT ?? join(BUILD, 'tools/mivo_convert/mivo-convert');

// A4, B4 straight after it (a step), A5 straight after that (a leap), a rest, E4 and a rest.
const MELODY = tones([
  [440, 0.5],
  [493.88, 0.5],
  [880, 0.5],
  [0, 0.8],
  [329.63, 0.5],
  [0, 0.6],
]);

const NAMES = { 64: 'E4', 69: 'A4', 71: 'B4', 81: 'A5' };
const OFF = 0x80;
const ON = 0x90;
const bytesOf = ({ type, note, velocity }) => (type === 'on' ? [ON, note, velocity] : [OFF, note, 0]);

// What mivo-convert --live-clean sends for the samples the page was given, before their end.
async function liveCleanEvents(page) {
  const samples = await page.evaluate(() => {
    const all = new Float32Array(window.delivered.reduce((sum, block) => sum + block.length, 0));
    window.delivered.reduce((at, block) => (all.set(block, at), at + block.length), 0);
    return Array.from(all);
  });
  const dir = await mkdtemp(join(tmpdir(), 'mivo-live-clean-'));
  try {
    const wav = join(dir, 'heard.wav');
    await writeFloatWav(wav, samples, SAMPLE_RATE);
    const { stdout } = await run(CONVERT, ['--live-clean', '--events', wav]);
    const events = stdout.trim().split('\n').map((line) => JSON.parse(line));
    // The last note-off, at the end of the samples, is the file's own ending.
    return events.filter(({ sampleIndex }) => sampleIndex < samples.length);
  } finally {
    await rm(dir, { recursive: true, force: true });
  }
}

async function downloadRecording(page) {
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#downloadRecordingBtn')]);
  return [...(await readFile(await download.path()))];
}

const switchOn = async (page) => {
  await page.locator('#cleanNotes + .switch-track').click();
  assert.equal(await page.locator('#cleanNotes').isChecked(), true);
};

describe('Clean Up Notes while listening', () => {
  let browser;
  before(async () => {
    browser = await launchWithMicrophone(MELODY);
  });
  after(async () => {
    await browser?.close();
  });

  for (const clean of [false, true]) {
    const name = clean
      ? "on: the port gets the live rules' notes, the recording the tracker's cleaned up"
      : "off: the port and the recording get the tracker's notes";
    test(`switched ${name}`, async () => {
      const { page, context } = await openLivePage(browser, { initScripts: [keepDelivered] });
      await chooseOutput(page, 'p1');
      await installEngine(page);
      if (clean) await switchOn(page);
      // The recording starts the microphone, so it holds every sample the page was given.
      const { before: sent } = await when(page, offCount(4), clickOn('toggleRecordBtn'), { prelude: clickOn('toggleRecordBtn') });
      const recorded = await downloadRecording(page);
      const reference = await referenceRecording(page, SAMPLE_RATE, 441, { clean });
      const expected = clean ? await liveCleanEvents(page) : reference.live;

      assert.ok(expected.length >= 8, 'the melody gave its notes');
      assert.deepEqual(
        sent.map(({ bytes }) => bytes),
        expected.map(bytesOf),
      );
      // Each message left during the block that holds the sample that sent it.
      sent.forEach(({ block }, k) => {
        const { sampleIndex } = expected[k];
        const first = (block - 1) * 441;
        assert.ok(sampleIndex >= first && sampleIndex < first + 441, `message ${k} in block ${block}`);
      });
      assert.deepEqual(recorded, reference.file);
      await context.close();
    });
  }

  test('turned on and off while a note sounds, the note ends at once and the notes after it come in pairs', async () => {
    const { page, context } = await openLivePage(browser);
    await chooseOutput(page, 'p1');
    await startListening(page);
    for (const turnedOn of [true, false]) {
      const { before: sent, produced } = await when(page, lastIsOn, clickOn('cleanNotes'));
      assert.equal(await page.locator('#cleanNotes').isChecked(), turnedOn);
      assert.deepEqual(produced.map(({ bytes }) => bytes), [[OFF, sent.at(-1).bytes[1], 0]]);
      const { before: after } = await when(page, offsSince(3));
      const since = after.slice(sent.length + 1).map(({ bytes }) => bytes);
      since.forEach((bytes, k) => {
        if (k % 2 === 0) assert.equal(bytes[0], ON, `message ${k} after the switch is a note-on`);
        else assert.deepEqual(bytes, [OFF, since[k - 1][1], 0], `message ${k} after the switch ends its note`);
      });
    }
    await context.close();
  });

  test('switched on, the readout names only the notes that the port sounds, while they sound', async () => {
    const { page, context } = await openLivePage(browser);
    await chooseOutput(page, 'p1');
    await switchOn(page);
    await startListening(page);
    const { before: sent } = await when(page, offCount(4));
    const readouts = await page.evaluate(() => window.liveProbe.readouts);
    let named = 0;
    for (const { block, note, silent } of readouts) {
      const last = sent.filter((message) => message.block <= block).at(-1);
      const sounding = last && last.bytes[0] === ON ? last.bytes[1] : null;
      assert.equal(silent, sounding === null, `readout at block ${block}`);
      if (sounding !== null) {
        assert.equal(note, NAMES[sounding], `readout at block ${block}`);
        named++;
      }
    }
    assert.ok(named >= 4, 'each note was named');
    await context.close();
  });
});

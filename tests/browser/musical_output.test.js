// The key, scale and pitch bend in the page: a conversion through the page's controls and workers
// gives mivo-convert's bytes, and the live path sends the bend range and the bends to the port and
// into a recording, in the order the engine gives them.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { BUILD, openPage } from './harness.js';
import {
  SAMPLE_RATE,
  chooseOutput,
  clickOn,
  launchWithMicrophone,
  offCount,
  openLivePage,
  pickOutput,
  readMidiFile,
  startListening,
  when,
} from './live_fixtures.js';
import { melodyFixture } from './melody_fixture.js';

const run = promisify(execFile);
const CONVERT = process.env.MIVO_CONVERT ?? join(BUILD, 'tools/mivo_convert/mivo-convert');
const RANGE_OF = (semitones) => [
  [0xb0, 101, 0],
  [0xb0, 100, 0],
  [0xb0, 6, semitones],
  [0xb0, 38, 0],
  [0xb0, 101, 127],
  [0xb0, 100, 127],
];
const CENTRE = [0xe0, 0x00, 0x40];
const kindOf = (bytes) => bytes[0] & 0xf0;

async function chooseMusicalOutput(page, { key, scale, bend }) {
  await page.selectOption('#scaleKey', key);
  await page.selectOption('#scaleType', scale);
  await page.selectOption('#pitchBendRange', bend);
}

describe('a conversion in the page', () => {
  const fixture = melodyFixture('mivo-musical-', SAMPLE_RATE);

  test('the controls: their labels, their options and defaults that leave every byte as before', async () => {
    const { page, context } = await openPage(fixture.browser);
    const controls = await page.evaluate(() =>
      ['scaleKey', 'scaleType', 'pitchBendRange'].map((id) => {
        const select = document.getElementById(id);
        return [id, select.labels[0].textContent, select.value, [...select.options].map((o) => o.value)];
      }),
    );
    assert.deepEqual(controls, [
      ['scaleKey', 'Key', 'C', ['C', 'C#', 'D', 'D#', 'E', 'F', 'F#', 'G', 'G#', 'A', 'A#', 'B']],
      ['scaleType', 'Scale', 'chromatic', ['chromatic', 'major', 'minor', 'harmonic-minor', 'pentatonic-major', 'pentatonic-minor', 'blues']],
      ['pitchBendRange', 'Pitch Bend Range', '0', ['0', '2', '12']],
    ]);
    await context.close();
  });

  const cases = [
    { key: 'A', scale: 'minor', bend: '2', args: ['--key', 'A', '--scale', 'minor', '--pitch-bend', '2'] },
    { key: 'F#', scale: 'blues', bend: '12', args: ['--key', 'gb', '--scale', 'BLUES', '--pitch-bend', '12'] },
    { key: 'D', scale: 'pentatonic-major', bend: '0', args: ['--key', 'D', '--scale', 'pentatonic-major'] },
  ];
  for (const { key, scale, bend, args } of cases) {
    test(`${key} ${scale}, bend range ${bend}: the bytes of mivo-convert ${args.join(' ')}`, async () => {
      const { stdout: native } = await run(CONVERT, ['-q', '--stdout', ...args, fixture.melodyWav], { encoding: 'buffer' });
      const { page } = await fixture.open();
      await chooseMusicalOutput(page, { key, scale, bend });
      await page.setInputFiles('#fileInput', fixture.melodyWav);
      await page.click('#convertBtn');
      await page.waitForFunction(() => !document.getElementById('fileResult').hidden, null, { timeout: 60000 });
      const [download] = await Promise.all([page.waitForEvent('download'), page.click('#downloadMidiBtn')]);
      const bytes = await readFile(await download.path());
      assert.deepEqual(bytes, native);
      if (bend !== '0') {
        const events = readMidiFile(bytes).events;
        assert.deepEqual(events.slice(0, 6).map((e) => [e.status, e.note, e.velocity]), RANGE_OF(Number(bend)));
        assert.ok(events.filter((e) => kindOf([e.status]) === 0xe0).length > 20, 'the melody bends');
      }
    });
  }
});

// A4 with a vibrato of ±30 cents at 5 Hz for 0.85 s, ending at its top, then 0.6 s of silence,
// over and over.
function vibratoLoop() {
  const samples = new Float32Array(Math.round(1.45 * SAMPLE_RATE));
  let phase = 0;
  for (let i = 0; i < 0.85 * SAMPLE_RATE; i++) {
    const cents = 30 * Math.sin((2 * Math.PI * 5 * i) / SAMPLE_RATE);
    phase += (2 * Math.PI * 440 * 2 ** (cents / 1200)) / SAMPLE_RATE;
    samples[i] = 0.4 * Math.sin(phase);
  }
  return samples;
}

describe('live', () => {
  let browser;
  before(async () => {
    browser = await launchWithMicrophone(vibratoLoop());
  });
  after(async () => {
    await browser?.close();
  });

  const sentBytes = (page) => page.evaluate(() => window.fakeMidi.sent.map(({ port, bytes }) => ({ port, bytes })));

  test('the port gets the bend range when chosen and when it changes, then bends around each note', async () => {
    const { page, context } = await openLivePage(browser, { midi: { mode: 'grant', ports: [['p1', 'Port 1'], ['p2', 'Port 2']] } });
    await page.waitForFunction(() => document.getElementById('midiOutputSelect').options.length === 3);
    await page.selectOption('#pitchBendRange', '2');
    assert.deepEqual(await sentBytes(page), [], 'no port, nothing sent');
    await chooseOutput(page, 'p1');
    assert.deepEqual(await sentBytes(page), RANGE_OF(2).map((bytes) => ({ port: 'p1', bytes })));

    await startListening(page);
    const { before: sent } = await when(page, offCount(1));
    const messages = sent.slice(6).map(({ bytes }) => bytes);
    assert.ok(sent.every(({ port }) => port === 'p1'));
    // Centred before the note-on; between it and the note-off only bends, which swing about
    // ±1,230 with the vibrato; after the note-off the bend is centred again.
    assert.deepEqual(messages[0], CENTRE);
    assert.deepEqual(messages[1].slice(0, 2), [0x90, 69]);
    const offAt = messages.findIndex((bytes) => kindOf(bytes) === 0x80);
    const bends = messages.slice(2, offAt).map((bytes) => {
      assert.equal(bytes[0], 0xe0);
      return bytes[1] | (bytes[2] << 7);
    });
    assert.ok(Math.max(...bends) - 8192 > 1000 && 8192 - Math.min(...bends) > 1000, `bends ${Math.min(...bends)} to ${Math.max(...bends)}`);
    bends.slice(1).forEach((value, i) => assert.notEqual(value, bends[i], 'a bend is sent only when it changes'));
    assert.deepEqual(messages[offAt], [0x80, 69, 0]);
    if (bends.at(-1) !== 8192) assert.deepEqual(messages[offAt + 1], CENTRE);

    // A new range goes to the chosen port at once; another port gets the range in force.
    const count = (await sentBytes(page)).length;
    const changed = await when(page, () => true, () => {
      const select = document.getElementById('pitchBendRange');
      select.value = '12';
      select.dispatchEvent(new Event('change'));
    });
    assert.deepEqual(changed.produced.slice(0, 6).map(({ bytes }) => bytes), RANGE_OF(12));
    await chooseOutput(page, 'p2');
    const after = (await sentBytes(page)).slice(count);
    assert.deepEqual(after.filter(({ port }) => port === 'p2').slice(0, 6).map(({ bytes }) => bytes), RANGE_OF(12));
    await context.close();
  });

  test('a bend standing when the output becomes none is centred there at once, and nothing bends that port again', async () => {
    const { page, context } = await openLivePage(browser);
    await page.selectOption('#pitchBendRange', '2');
    await chooseOutput(page, 'p1');
    await startListening(page);
    const bentNote = `({ sent }) => {
      const last = sent.at(-1);
      return sent.some(({ bytes }) => (bytes[0] & 0xf0) === 0x90) && (last.bytes[0] & 0xf0) === 0xe0 && (last.bytes[1] | (last.bytes[2] << 7)) !== 8192;
    }`;
    const chosen = await when(page, bentNote, pickOutput(''));
    assert.deepEqual(chosen.produced.map(({ port, bytes }) => ({ port, bytes })), [{ port: 'p1', bytes: CENTRE }]);
    // The note that sounds there ends there, by the tracker or by the stop, and nothing follows.
    const note = chosen.before.findLast(({ bytes }) => kindOf(bytes) === 0x90).bytes[1];
    await when(page, () => true, clickOn('toggleMicBtn'));
    assert.deepEqual((await sentBytes(page)).slice(chosen.before.length + 1), [{ port: 'p1', bytes: [0x80, note, 0] }]);
    await context.close();
  });

  test('by default the port gets the notes alone, the vibrato held to one note', async () => {
    const { page, context } = await openLivePage(browser);
    await page.waitForFunction(() => document.getElementById('midiOutputSelect').options.length === 2);
    await chooseOutput(page, 'p1');
    await startListening(page);
    const { before: sent } = await when(page, offCount(1));
    assert.deepEqual(
      sent.map(({ bytes }) => bytes.slice(0, 2)),
      [[0x90, 69], [0x80, 69]],
    );
    await context.close();
  });

  test('a recording starts with the bend range and carries the bends', async () => {
    const { page, context } = await openLivePage(browser);
    await page.selectOption('#pitchBendRange', '2');
    await page.click('#toggleRecordBtn');
    await page.waitForFunction(() => document.getElementById('statusText').textContent.startsWith('Listening at'));
    // A whole note and its end, then stop.
    await page.waitForFunction(
      () => document.getElementById('noteReadout').textContent === 'A4',
      null,
      { timeout: 20000 },
    );
    await page.waitForFunction(() => document.getElementById('noteReadout').textContent === '--', null, { timeout: 20000 });
    await page.click('#toggleRecordBtn');
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#downloadRecordingBtn')]);
    const { events } = readMidiFile(await readFile(await download.path()));
    assert.deepEqual(events.slice(0, 6).map((e) => [e.status, e.note, e.velocity]), RANGE_OF(2));
    const bends = events.filter((e) => e.status === 0xe0);
    assert.ok(bends.length > 10, 'the recording bends');
    assert.deepEqual([bends.at(-1).note, bends.at(-1).velocity], CENTRE.slice(1), 'it ends centred');
    await context.close();
  });
});

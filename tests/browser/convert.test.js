// The "Convert a File" panel driven as a user drives it: files chosen in the file input, decoded
// by the page's audio context, the MIDI file taken from the download. The native converter is the
// reference for the bytes: both run the same engine, so at the context's own rate they must agree.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdtemp, readFile, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { BUILD, launchBrowser, openPage, pendingMidi } from './harness.js';
import { melodyFixture } from './melody_fixture.js';
import { testMelody, writeFloatWav } from './wav.js';

const run = promisify(execFile);
const CONVERT = process.env.MIVO_CONVERT ?? join(BUILD, 'tools/mivo_convert/mivo-convert');
const RATE = 44100; // the headless context's rate: no resampling, so the native bytes must match

const NO_FILE = 'No file selected (WAV works best)';
const NO_NOTES = 'No notes detected — try lowering the Gate Threshold or raising Sensitivity above.';
const FAILED = 'Could not convert this file: ';

// Keeps every audio context the page makes, which of them decoded and which were closed.
const countContexts = () => {
  const Native = window.AudioContext;
  const log = { made: [], decodedBy: [], closed: [] };
  window.contextLog = log;
  window.AudioContext = class extends Native {
    constructor(...args) {
      super(...args);
      log.made.push(this);
    }
    decodeAudioData(...args) {
      log.decodedBy.push(log.made.indexOf(this));
      return super.decodeAudioData(...args);
    }
    close() {
      log.closed.push(log.made.indexOf(this));
      return super.close();
    }
  };
};
const contextLog = (page) =>
  page.evaluate(() => ({
    made: window.contextLog.made.length,
    decodedBy: window.contextLog.decodedBy,
    closed: window.contextLog.closed,
  }));

function tone(frequency, seconds, amplitude = 0.4) {
  return Float32Array.from({ length: Math.round(seconds * RATE) }, (_, i) =>
    amplitude * Math.sin((2 * Math.PI * frequency * i) / RATE),
  );
}

// Interleaved channels as 32-bit float or as 16-bit PCM (32767 per full scale, clamped).
async function writeWav(path, channels, format) {
  const float = format === 'float';
  const width = float ? 4 : 2;
  const frames = channels[0].length;
  const blockAlign = channels.length * width;
  const data = Buffer.alloc(frames * blockAlign);
  for (let i = 0; i < frames; i++) {
    channels.forEach((channel, c) => {
      const at = i * blockAlign + c * width;
      if (float) data.writeFloatLE(channel[i], at);
      else data.writeInt16LE(Math.round(Math.max(-1, Math.min(1, channel[i])) * 32767), at);
    });
  }
  const header = Buffer.alloc(44);
  header.write('RIFF', 0);
  header.writeUInt32LE(36 + data.length, 4);
  header.write('WAVEfmt ', 8);
  header.writeUInt32LE(16, 16);
  header.writeUInt16LE(float ? 3 : 1, 20);
  header.writeUInt16LE(channels.length, 22);
  header.writeUInt32LE(RATE, 24);
  header.writeUInt32LE(RATE * blockAlign, 28);
  header.writeUInt16LE(blockAlign, 32);
  header.writeUInt16LE(width * 8, 34);
  header.write('data', 36);
  header.writeUInt32LE(data.length, 40);
  await writeFile(path, Buffer.concat([header, data]));
}

// What the native converter makes of a file: its MIDI bytes (none without notes) and note count.
async function nativeConversion(wav, name, options = []) {
  const out = await mkdtemp(join(fixture.dir, 'native-'));
  await run(CONVERT, [...options, '-o', out, wav]);
  const events = (await run(CONVERT, [...options, '--events', wav])).stdout.trim().split('\n').filter(Boolean);
  const noteCount = events.map((line) => JSON.parse(line)).filter((event) => event.type === 'on').length;
  const bytes = noteCount > 0 ? await readFile(join(out, name)) : null;
  return { bytes, noteCount };
}

const panel = (page) =>
  page.evaluate(() => {
    const el = (id) => document.getElementById(id);
    return {
      fileName: el('fileName').textContent,
      actionsShown: !el('fileActions').hidden,
      convertEnabled: !el('convertBtn').disabled,
      progressShown: !el('fileProgressWrap').hidden,
      result: el('fileResult').hidden ? null : el('fileResult').textContent,
      downloadShown: !el('downloadMidiBtn').hidden,
    };
  });

// Clicks convert and waits for the result line, which the click hides at once and the end of the
// conversion shows again.
async function convert(page) {
  await page.click('#convertBtn');
  await page.waitForFunction(() => !document.getElementById('fileResult').hidden, null, { timeout: 60000 });
  return panel(page);
}

async function chooseAndConvert(page, path) {
  await page.setInputFiles('#fileInput', path);
  return convert(page);
}

async function downloadMidiFile(page) {
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#downloadMidiBtn')]);
  return { name: download.suggestedFilename(), bytes: await readFile(await download.path()) };
}

// The status byte of every note message of a one-track file, read past the delta times.
function statusBytes(bytes) {
  const statuses = [];
  let at = 29; // after the header, the track header and the tempo event
  for (;;) {
    while (bytes[at] & 0x80) at++;
    at++;
    if (bytes[at] === 0xff) return statuses;
    statuses.push(bytes[at]);
    at += 3;
  }
}

// One decimal, an exact half upward: 11,025 frames are exactly 0.25 s and read 0.3.
const seconds = (frames) => (Math.floor((frames / RATE) * 10 + 0.5) / 10).toFixed(1);

const fixture = melodyFixture('mivo-convert-page-', RATE);
const { open } = fixture;

describe('converted files match mivo-convert', () => {
  const melody = testMelody(RATE);
  const cases = [
    {
      label: 'one float tone: the singular',
      oneNote: true,
      name: 'take1.wav',
      expectName: 'take1.mid',
      // The tone sounds to the end, and 66,173 samples end just past a half tick (1440.5007), so
      // a closing note-off one sample early would fall on another tick.
      frames: 66173,
      write: (path) => writeFloatWav(path, tone(440, 66173 / RATE), RATE),
    },
    {
      label: 'a quarter second, named without an extension: the half rounds up',
      oneNote: true,
      name: 'voice',
      expectName: 'voice.mid',
      frames: 11025,
      write: (path) => writeFloatWav(path, tone(440, 0.25), RATE),
    },
    {
      label: '16-bit stereo, the channels at different levels: the 32-bit mean',
      name: 'my.song.wav',
      expectName: 'my.song.mid',
      frames: melody.length,
      write: (path) => writeWav(path, [melody, melody.map((s, i) => 0.5 * s + 0.1 * Math.sin(i / 7))], 'pcm16'),
    },
    {
      label: 'a float melody of several notes',
      name: 'melody.take 2.wav',
      expectName: 'melody.take 2.mid',
      frames: melody.length,
      write: (path) => writeFloatWav(path, melody, RATE),
    },
  ];
  for (const { label, oneNote, name, expectName, frames, write } of cases) {
    test(label, async () => {
      const wav = join(fixture.dir, name);
      await write(wav);
      const native = await nativeConversion(wav, expectName);
      const { page } = await open();

      const state = await chooseAndConvert(page, wav);
      const noun = native.noteCount === 1 ? 'note' : 'notes';
      assert.equal(state.result, `${native.noteCount} ${noun} detected over ${seconds(frames)}s.`);
      assert.ok(oneNote ? native.noteCount === 1 : native.noteCount > 3);
      assert.deepEqual({ ...state, result: undefined }, {
        fileName: name,
        actionsShown: true,
        convertEnabled: true,
        progressShown: false,
        result: undefined,
        downloadShown: true,
      });
      const file = await downloadMidiFile(page);
      assert.equal(file.name, expectName);
      assert.deepEqual(file.bytes, native.bytes);
    });
  }
});

describe('files without notes', () => {
  const cases = [
    {
      label: 'stereo whose channels are exact opposites',
      write: (path) => {
        const left = tone(440, 1);
        return writeWav(path, [left, left.map((s) => -s)], 'float');
      },
    },
    { label: 'a file shorter than the window', write: (path) => writeFloatWav(path, tone(440, 1000 / RATE), RATE) },
  ];
  for (const { label, write } of cases) {
    test(`${label}: the no-notes sentence and no download`, async () => {
      const wav = join(fixture.dir, `${label.replaceAll(' ', '-')}.wav`);
      await write(wav);
      const { page } = await open();
      // A conversion with notes first, so that a download button left over would show.
      await chooseAndConvert(page, fixture.melodyWav);
      const state = await chooseAndConvert(page, wav);
      assert.equal(state.result, NO_NOTES);
      assert.equal(state.downloadShown, false);
      assert.equal(state.convertEnabled, true);
      assert.equal(state.progressShown, false);
      assert.equal((await nativeConversion(wav, 'none.mid')).noteCount, 0);
    });
  }
});

test('a file of 150,000 samples moves the bar to 44, 87 and 100 % with the button disabled, then hides it', async () => {
  const wav = join(fixture.dir, 'three-chunks.wav');
  await writeFloatWav(wav, tone(330, 150000 / RATE), RATE);
  const { page } = await open();
  await page.setInputFiles('#fileInput', wav);
  await page.evaluate(() => {
    const el = (id) => document.getElementById(id);
    window.progressSeen = [];
    new MutationObserver(() =>
      window.progressSeen.push({
        width: el('fileProgressFill').style.width,
        shown: !el('fileProgressWrap').hidden,
        convertDisabled: el('convertBtn').disabled,
        resultHidden: el('fileResult').hidden,
        downloadHidden: el('downloadMidiBtn').hidden,
      }),
    ).observe(el('fileProgressFill'), { attributes: true, attributeFilter: ['style'] });
  });
  const state = await convert(page);
  const seen = await page.evaluate(() => window.progressSeen);
  assert.deepEqual(seen.map((s) => s.width), ['0%', '44%', '87%', '100%']);
  for (const s of seen) {
    assert.deepEqual(s, { width: s.width, shown: true, convertDisabled: true, resultHidden: true, downloadHidden: true });
  }
  assert.equal(state.progressShown, false);
  assert.equal(state.convertEnabled, true);
  assert.equal(state.result, `1 note detected over ${seconds(150000)}s.`);
});

test('choosing a file, and then none, shows and hides the action row', async () => {
  const { page } = await open();
  const initial = {
    fileName: NO_FILE,
    actionsShown: false,
    convertEnabled: true,
    progressShown: false,
    result: null,
    downloadShown: false,
  };
  assert.deepEqual(await panel(page), initial);

  await page.setInputFiles('#fileInput', fixture.melodyWav);
  assert.deepEqual(await panel(page), { ...initial, fileName: 'melody.wav', actionsShown: true });

  const done = await convert(page);
  assert.equal(done.downloadShown, true);
  // The same result can be handed over again.
  const first = await downloadMidiFile(page);
  const second = await downloadMidiFile(page);
  assert.deepEqual(second, first);

  // A new choice hides the previous result and its download.
  const other = join(fixture.dir, 'other take.wav');
  await writeFloatWav(other, tone(440, 0.5), RATE);
  await page.setInputFiles('#fileInput', other);
  assert.deepEqual(await panel(page), { ...initial, fileName: 'other take.wav', actionsShown: true });

  await page.setInputFiles('#fileInput', []);
  assert.deepEqual(await panel(page), initial);
});

describe('a new choice during a conversion leaves the conversion running', () => {
  for (const next of ['next.wav', null]) {
    const label = next
      ? "another file: its name shows, the result and download are the first file's"
      : 'no file: the row and its download stay hidden';
    test(label, async () => {
      const native = await nativeConversion(fixture.melodyWav, 'melody.mid');
      const { page } = await open();
      await page.setInputFiles('#fileInput', fixture.melodyWav);
      await page.evaluate((next) => {
        const input = document.getElementById('fileInput');
        const observer = new MutationObserver(() => {
          if (document.getElementById('fileProgressFill').style.width === '0%') return;
          observer.disconnect();
          const choice = new DataTransfer();
          if (next) choice.items.add(new File(['not audio'], next));
          input.files = choice.files;
          input.dispatchEvent(new Event('change', { bubbles: true }));
        });
        observer.observe(document.getElementById('fileProgressFill'), { attributes: true });
      }, next);
      const state = await convert(page);
      assert.equal(state.fileName, next ?? NO_FILE);
      assert.equal(state.actionsShown, Boolean(next));
      assert.equal(state.result, `${native.noteCount} notes detected over ${seconds(testMelody(RATE).length)}s.`);
      assert.equal(await page.isVisible('#downloadMidiBtn'), Boolean(next));
      if (next) {
        const file = await downloadMidiFile(page);
        assert.equal(file.name, 'melody.mid');
        assert.deepEqual(file.bytes, native.bytes);
      }
    });
  }
});

describe('a file the platform cannot decode', () => {
  const cases = [
    {
      label: 'random bytes named .wav',
      name: 'noise.wav',
      bytes: async () => {
        let seed = 7;
        const next = () => (seed = (seed * 1103515245 + 12345) % 2147483648);
        return Buffer.from(Array.from({ length: 8192 }, () => (next() >>> 16) & 0xff));
      },
    },
    { label: 'a text file', name: 'notes.txt', bytes: async () => Buffer.from('C4 D4 E4, then a rest.\n'.repeat(50)) },
  ];
  for (const { label, name, bytes } of cases) {
    test(`${label}: the platform's message, a console error, and the page stays usable`, async () => {
      const path = join(fixture.dir, name);
      await writeFile(path, await bytes());
      const { page, console: messages } = await open({ initScripts: [countContexts] });
      // After a success, so that its download button must go.
      await chooseAndConvert(page, fixture.melodyWav);

      const state = await chooseAndConvert(page, path);
      const platformMessage = await page.evaluate(async () => {
        const context = new AudioContext();
        try {
          await context.decodeAudioData(await document.getElementById('fileInput').files[0].arrayBuffer());
          return null;
        } catch (error) {
          return error.message;
        } finally {
          context.close();
        }
      });
      assert.ok(platformMessage, 'the platform refuses the data');
      assert.deepEqual(state, {
        fileName: name,
        actionsShown: true,
        convertEnabled: true,
        progressShown: false,
        result: FAILED + platformMessage,
        downloadShown: false,
      });
      const reports = messages.filter((m) => m.text.includes('File conversion failed'));
      assert.deepEqual(reports.map((m) => m.type), ['error']);
      assert.ok(reports[0].text.startsWith('File conversion failed'));
      assert.ok(reports[0].text.includes(platformMessage), 'the line carries the error');
      // Each conversion decoded in a context of its own and closed it, the failed one included.
      const log = await contextLog(page);
      assert.deepEqual(log.decodedBy.slice(0, 2), [0, 1]);
      assert.deepEqual(log.closed.slice(0, 2), [0, 1]);

      const again = await chooseAndConvert(page, fixture.melodyWav);
      assert.match(again.result, /^\d+ notes detected over /);
      assert.equal(again.downloadShown, true);
    });
  }
});

test('a conversion worker that fails ends the conversion with its message, and the next one runs', async () => {
  // Every worker the page starts runs a script that throws, until the test lets them be.
  const breakWorkers = () => {
    const Native = window.Worker;
    window.workersBroken = true;
    window.Worker = class extends Native {
      constructor(url, options) {
        const broken = URL.createObjectURL(new Blob(['throw new Error("the worker broke")']));
        super(window.workersBroken ? broken : url, options);
      }
    };
  };
  const native = await nativeConversion(fixture.melodyWav, 'melody.mid');
  const { page, console: messages } = await open({ initScripts: [breakWorkers] });
  const state = await chooseAndConvert(page, fixture.melodyWav);
  assert.match(state.result, new RegExp(`^${FAILED}.*the worker broke$`));
  assert.deepEqual({ ...state, result: undefined }, {
    fileName: 'melody.wav',
    actionsShown: true,
    convertEnabled: true,
    progressShown: false,
    result: undefined,
    downloadShown: false,
  });
  const reports = messages.filter((m) => m.text.startsWith('File conversion failed'));
  assert.deepEqual(reports.map((m) => m.type), ['error']);

  await page.evaluate(() => {
    window.workersBroken = false;
  });
  assert.match((await convert(page)).result, /^\d+ notes detected over /);
  assert.deepEqual((await downloadMidiFile(page)).bytes, native.bytes);
});

test('settings are read once, after decoding: a change while decoding counts, one while analysing does not', async () => {
  const nativeChannel5 = await nativeConversion(fixture.melodyWav, 'melody.mid', ['--channel', '5']);
  const nativeLater = await nativeConversion(fixture.melodyWav, 'melody.mid', ['--channel', '9', '--transpose', '12']);
  assert.notDeepEqual(nativeLater.bytes.subarray(29), nativeChannel5.bytes.subarray(29));
  const { page } = await open();
  await page.setInputFiles('#fileInput', fixture.melodyWav);
  await page.evaluate(() => {
    const set = (id, value) => {
      document.getElementById(id).value = String(value);
    };
    // The channel moves while the file is being decoded ...
    const decode = AudioContext.prototype.decodeAudioData;
    AudioContext.prototype.decodeAudioData = async function (...args) {
      const buffer = await decode.apply(this, args);
      set('midiChannel', 5);
      AudioContext.prototype.decodeAudioData = decode;
      return buffer;
    };
    // ... and the channel and transposition move again after the first chunk.
    const observer = new MutationObserver(() => {
      if (document.getElementById('fileProgressFill').style.width === '0%') return;
      set('midiChannel', 9);
      set('transpose', 12);
      observer.disconnect();
    });
    observer.observe(document.getElementById('fileProgressFill'), { attributes: true });
  });
  await convert(page);
  const first = await downloadMidiFile(page);
  assert.deepEqual(first.bytes, nativeChannel5.bytes);
  assert.deepEqual(new Set(statusBytes(first.bytes)), new Set([0x94, 0x84]));

  // The next conversion of the same file takes the values the controls hold now.
  await convert(page);
  assert.deepEqual((await downloadMidiFile(page)).bytes, nativeLater.bytes);
});

test('the lowest note, read with the other settings after decoding, sizes the window: the bytes of mivo-convert --lowest, and at 60 those of no option', async () => {
  const byDefault = await nativeConversion(fixture.melodyWav, 'melody.mid');
  const { page } = await open();
  await page.setInputFiles('#fileInput', fixture.melodyWav);
  const files = {};
  for (const lowest of ['100', '200', '400', '60']) {
    await page.selectOption('#lowestNote', lowest === '400' ? '100' : '400');
    // A choice made while the file decodes counts, as it does for every setting.
    await page.evaluate((chosen) => {
      const decode = AudioContext.prototype.decodeAudioData;
      AudioContext.prototype.decodeAudioData = async function (...args) {
        AudioContext.prototype.decodeAudioData = decode;
        document.getElementById('lowestNote').value = chosen;
        return decode.apply(this, args);
      };
    }, lowest);
    await convert(page);
    files[lowest] = (await downloadMidiFile(page)).bytes;
    assert.deepEqual(files[lowest], (await nativeConversion(fixture.melodyWav, 'melody.mid', ['--lowest', lowest])).bytes, `lowest ${lowest}`);
  }
  assert.deepEqual(files['60'], byDefault.bytes);
  assert.notDeepEqual(files['400'], files['60'], 'a smaller window finds the notes sooner');
});

describe('decoding contexts', () => {
  test('without listening, a conversion makes a context of its own and closes it', async () => {
    const { page } = await open({ initScripts: [countContexts] });
    await chooseAndConvert(page, fixture.melodyWav);
    assert.deepEqual(await contextLog(page), { made: 1, decodedBy: [0], closed: [0] });
  });

  test('while listening, the live context decodes and listening goes on', async () => {
    // The fake microphone loops this file: notes that change keep the readout moving.
    const micWav = join(fixture.dir, 'mic.wav');
    const phrase = [...tone(392, 0.3), ...tone(0, 0.1), ...tone(523.25, 0.3), ...tone(0, 0.1)];
    await writeWav(micWav, [Float32Array.from(phrase)], 'pcm16');
    const micBrowser = await launchBrowser([
      '--use-fake-ui-for-media-stream',
      '--use-fake-device-for-media-stream',
      `--use-file-for-fake-audio-capture=${micWav}`,
    ]);
    try {
      const { page } = await openPage(micBrowser, { initScripts: [pendingMidi, countContexts] });
      await page.click('#toggleMicBtn');
      await page.waitForFunction(() => document.getElementById('statusText').textContent.startsWith('Listening'));

      const native = await nativeConversion(fixture.melodyWav, 'melody.mid');
      await chooseAndConvert(page, fixture.melodyWav);
      assert.deepEqual((await downloadMidiFile(page)).bytes, native.bytes);
      assert.deepEqual(await contextLog(page), { made: 1, decodedBy: [0], closed: [] });

      await page.evaluate(() => {
        window.readoutChanges = 0;
        new MutationObserver(() => window.readoutChanges++).observe(document.getElementById('noteSub'), {
          childList: true,
          characterData: true,
          subtree: true,
        });
      });
      await page.waitForFunction(() => window.readoutChanges >= 20, null, { timeout: 10000 });
      assert.equal(await page.textContent('#statusText'), `Listening at ${RATE} Hz`);
      assert.equal(await page.evaluate(() => window.contextLog.made[0].state), 'running');
    } finally {
      await micBrowser.close();
    }
  });
});

// Recordings longer than the browser's decoder takes. A WAV file beyond its limit is streamed from
// the file and must give mivo-convert's bytes; another format beyond it is told so. The files are
// a few seconds of sox's audio with a sparse tail of silence, one frame beyond the limit, at 3 kHz
// where they need only be long: 1.7 hours at that rate are 18 million frames, yet at the 44.1 kHz
// context they stand for more than the decoder takes. (A file at the limit: decoder_limit.test.js.)
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { readFile, truncate, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { DECODER_MOST_FRAMES } from '../../conversion/decoder_limit.js';
import { countDecodes } from './decode_count.js';
import { BUILD } from './harness.js';
import { makeLongWav } from './long_wav.js';
import { pageFixture } from './page_fixture.js';

const run = promisify(execFile);
const CONVERT = process.env.MIVO_CONVERT ?? join(BUILD, 'tools/mivo_convert/mivo-convert');
const CONTEXT_RATE = 44100; // headless Chromium's
const RATE = 3000; // the lowest Chromium's media player and decoder read
// The fewest frames at RATE that the decoder, resampling to the context's rate, cannot take.
const BEYOND = Math.floor((DECODER_MOST_FRAMES * RATE) / CONTEXT_RATE) + 1;
const FAILED = 'Could not convert this file: ';

// Three notes, each channel a little apart from the others, so that the mix matters.
const melody = (channels) => {
  const tones = (base) => Array.from({ length: channels }, (_, c) => ['sine', String(base + 3 * c)]).flat();
  return ['synth', '0.8', ...tones(220), ':', 'synth', '0.6', ...tones(330), ':', 'synth', '0.7', ...tones(147)];
};
const sox = ({ channels = 1, bits = 16, encoding = 'signed-integer', type = 'wav', rate = RATE } = {}) => [
  '-n', '-r', String(rate), '-c', String(channels), '-b', String(bits), '-e', encoding, '-t', type, '%', ...melody(channels),
];

// Records every width of the progress bar.
const watchProgress = () => {
  window.progress = [];
  window.addEventListener('DOMContentLoaded', () => {
    const fill = document.getElementById('fileProgressFill');
    new MutationObserver(() => window.progress.push(fill.style.width)).observe(fill, { attributes: true });
  });
};

const fixture = pageFixture('mivo-long-files-');

async function open() {
  return (await fixture.open({ initScripts: [countDecodes, watchProgress] })).page;
}

// Converts the file in the page: the result line, whether the decoder was asked, the progress
// bar's widths, and the MIDI file when one is offered.
async function convertInPage(page, path) {
  await page.setInputFiles('#fileInput', path);
  await page.evaluate(() => {
    window.decoded = 0;
    window.progress = [];
  });
  await page.click('#convertBtn');
  await page.waitForFunction(() => !document.getElementById('fileResult').hidden, null, { timeout: 240000 });
  const state = await page.evaluate(() => ({
    result: document.getElementById('fileResult').textContent,
    decoded: window.decoded,
    progress: window.progress,
    offered: !document.getElementById('downloadMidiBtn').hidden,
  }));
  if (state.offered) {
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#downloadMidiBtn')]);
    state.bytes = await readFile(await download.path());
  }
  return state;
}

// mivo-convert's MIDI file, where it writes one, and its lines on stderr: only its complaints.
async function native(path, options = []) {
  const args = [...options, '--quiet', '--stdout', path];
  const ran = await run(CONVERT, args, { encoding: 'buffer', maxBuffer: 1 << 24 }).catch((failure) => failure);
  return { bytes: ran.stdout.length > 0 ? ran.stdout : undefined, error: String(ran.stderr) };
}

describe('a WAV file beyond the decoder is streamed, with mivo-convert\'s bytes', () => {
  const cases = [
    { label: 'RIFF, 16-bit mono: the exact integer path', sox: sox() },
    { label: '8-bit stereo (unsigned)', sox: sox({ channels: 2, bits: 8, encoding: 'unsigned-integer' }) },
    { label: '24-bit stereo, WAVE_FORMAT_EXTENSIBLE', sox: sox({ channels: 2, bits: 24 }) },
    { label: '32-bit mono', sox: sox({ bits: 32 }) },
    { label: 'float 32-bit stereo', sox: sox({ channels: 2, bits: 32, encoding: 'floating-point' }) },
    { label: 'float 64-bit mono', sox: sox({ bits: 64, encoding: 'floating-point' }) },
    { label: '16-bit, six channels, WAVE_FORMAT_EXTENSIBLE', sox: sox({ channels: 6 }) },
    { label: 'Wave64, 16-bit stereo', sox: sox({ channels: 2, type: 'w64' }) },
    { label: 'RF64, 16-bit stereo', sox: sox({ channels: 2 }), layout: { rf64: true } },
    { label: 'a chunk after the samples', sox: sox(), layout: { chunkAfter: true } },
    { label: 'the data size left unfilled (0xFFFFFFFF)', sox: sox(), layout: { announce: 'unfilled' } },
    { label: 'data and RIFF sizes never filled (0 and 8)', sox: sox(), layout: { announce: 'zero', riffSize: 8 } },
    { label: 'a data size of 0 under a true RIFF size', sox: sox({ channels: 2 }), layout: { announce: 'zero' } },
    {
      label: 'other settings: transposed, on channel 5, at a fixed velocity',
      sox: sox({ channels: 2 }),
      controls: { transpose: 7, midiChannel: 5, fixedVelocity: true, fixedVelocityValue: 90 },
      options: ['--transpose', '7', '--channel', '5', '--fixed-velocity', '90'],
    },
  ];
  for (const c of cases) {
    test(c.label, async () => {
      const path = join(fixture.dir, 'long.wav');
      await makeLongWav(path, c.sox, { frames: BEYOND, ...c.layout });
      const reference = await native(path, c.options);
      assert.ok(reference.bytes, reference.error);

      const page = await open();
      await page.evaluate((controls) => {
        for (const [id, value] of Object.entries(controls ?? {})) {
          const control = document.getElementById(id);
          if (typeof value === 'boolean') control.checked = value;
          else control.value = String(value);
        }
      }, c.controls);
      const converted = await convertInPage(page, path);
      assert.match(converted.result, new RegExp(`^\\d+ notes? detected over ${(BEYOND / RATE).toFixed(1)}s\\.$`));
      assert.equal(converted.decoded, 0);
      assert.deepEqual(converted.bytes, reference.bytes);
      // The bar moves with the samples read, from 0 to the whole.
      const widths = converted.progress.map((width) => parseInt(width, 10));
      assert.deepEqual([widths[0], widths.at(-1)], [0, 100]);
      assert.ok(new Set(widths).size > 20, widths.join(' '));
      assert.deepEqual([...widths].sort((a, b) => a - b), widths);
    });
  }
});

describe('a header that lies, or a file that is no WAV', () => {
  test('a file cut short of a length beyond the decoder converts as far as it goes, told as mivo-convert tells it', async () => {
    const path = join(fixture.dir, 'cut.wav');
    const held = 4200;
    await makeLongWav(path, sox({ channels: 2 }), { frames: held, announce: BEYOND });
    const reference = await native(path);
    const words = `cut short: it holds 4,200 of the ${BEYOND.toLocaleString('en-US')} frames its header announces`;
    assert.equal(reference.error, `mivo-convert: ${path}: the file is ${words}\n`);
    const converted = await convertInPage(await open(), path);
    const [found, told] = converted.result.split('. The file is ');
    assert.match(found, new RegExp(`^\\d+ notes? detected over ${(held / RATE).toFixed(1)}s$`));
    assert.equal(told, `${words}.`);
    assert.equal(converted.decoded, 0);
    assert.deepEqual(converted.bytes, reference.bytes);
  });

  test('a file that is no WAV at all gets the decoder\'s own error, as before', async () => {
    const path = join(fixture.dir, 'noise.wav');
    await writeFile(path, Buffer.from(Array.from({ length: 5000 }, (_, i) => (i * 7919) % 251)));
    const converted = await convertInPage(await open(), path);
    assert.equal(converted.result, `${FAILED}Unable to decode audio data`);
    assert.equal(converted.offered, false);
  });

  test('another format beyond the decoder is told so, and what to do, before it is decoded', async () => {
    const path = join(fixture.dir, 'long.flac');
    // Silence, quickest to make: the decoder's limit is a matter of length alone.
    await run('sox', ['-n', '-r', String(RATE), '-c', '1', '-b', '16', '-C', '0', path, 'trim', '0', String(Math.ceil(BEYOND / RATE))]);
    const converted = await convertInPage(await open(), path);
    const minutes = Math.ceil(Math.ceil(BEYOND / RATE) / 60);
    assert.match(converted.result, new RegExp(`^${FAILED}it lasts about ${minutes} minutes, longer than the browser's built-in decoder takes`));
    assert.match(converted.result, /Save it as a WAV file, .* or convert it with mivo-convert\.$/);
    assert.equal(converted.decoded, 0);
    assert.equal(converted.offered, false);
  });

  test('a 96 kHz file within the decoder at the context\'s rate but beyond it at its own is told so, undecoded', async () => {
    // A second of silence whose STREAMINFO announces 47 minutes: the length is the header's to tell.
    const path = join(fixture.dir, 'long96k.flac');
    await run('sox', ['-n', '-r', '96000', '-c', '1', '-b', '16', path, 'trim', '0', '1']);
    const bytes = await readFile(path);
    const frames = 47n * 60n * 96000n;
    bytes.writeBigUInt64BE((bytes.readBigUInt64BE(18) & ~(2n ** 36n - 1n)) | frames, 18);
    await writeFile(path, bytes);
    const converted = await convertInPage(await open(), path);
    assert.equal(
      converted.result,
      `${FAILED}it lasts about 47 minutes, longer than the browser's built-in decoder takes at 96,000 Hz (about 46 minutes). ` +
        'Save it as a WAV file, which Mivo reads at any length, or convert it with mivo-convert.',
    );
    assert.equal(converted.decoded, 0);
  });

  describe('a WAV encoding that only the decoder reads, beyond it, is told its encoding, its length and what to do', () => {
    // makeLongWav counts blocks of the fmt chunk's size: an ADPCM block holds hundreds of frames.
    const cases = [
      { encoding: 'µ-law', sox: sox({ bits: 8, encoding: 'u-law' }), framesPerBlock: 1 },
      { encoding: 'IMA ADPCM', sox: sox({ bits: 4, encoding: 'ima-adpcm' }), framesPerBlock: 505 },
      { encoding: 'Microsoft ADPCM', sox: sox({ channels: 2, bits: 4, encoding: 'ms-adpcm' }), framesPerBlock: 500 },
    ];
    for (const c of cases) {
      test(c.encoding, async () => {
        const path = join(fixture.dir, 'long-encoded.wav');
        const blocks = Math.ceil(BEYOND / c.framesPerBlock);
        await makeLongWav(path, c.sox, { frames: blocks });
        const converted = await convertInPage(await open(), path);
        const minutes = Math.ceil((blocks * c.framesPerBlock) / RATE / 60);
        assert.equal(
          converted.result,
          `${FAILED}its encoding, ${c.encoding}, is one that only the browser's built-in decoder reads here, and it lasts about ` +
            `${minutes} minutes, longer than the browser's built-in decoder takes at 44,100 Hz (about 101 minutes). ` +
            'Save it as a 16-bit WAV file, which Mivo reads at any length, or convert it with mivo-convert.',
        );
        assert.equal(converted.decoded, 0);
      });
    }
  });

  test('a file that breaks off while it is streamed fails, and the next conversion is whole', async () => {
    const path = join(fixture.dir, 'vanishing.wav');
    await makeLongWav(path, sox({ channels: 2 }), { frames: BEYOND });
    const page = await open();
    await page.setInputFiles('#fileInput', path);
    // The reading is held at its third read until the file has been cut: a machine that is slow
    // to answer must not let the whole file be read first.
    await page.evaluate(() => {
      const read = ReadableStreamBYOBReader.prototype.read;
      let reads = 0;
      const released = new Promise((resolve) => (window.releaseReads = resolve));
      ReadableStreamBYOBReader.prototype.read = async function (view) {
        if (++reads === 3) {
          window.readsHeld = true;
          await released;
        }
        return read.call(this, view);
      };
    });
    await page.click('#convertBtn');
    await page.waitForFunction(() => window.readsHeld);
    await truncate(path, 1000);
    await page.evaluate(() => window.releaseReads());
    await page.waitForFunction(() => !document.getElementById('fileResult').hidden, null, { timeout: 240000 });
    assert.match(await page.textContent('#fileResult'), new RegExp(`^${FAILED}`));
    assert.equal(await page.isHidden('#downloadMidiBtn'), true);

    const whole = join(fixture.dir, 'whole.wav');
    await makeLongWav(whole, sox({ channels: 2 }), { frames: BEYOND });
    const converted = await convertInPage(page, whole);
    assert.deepEqual(converted.bytes, (await native(whole)).bytes);
  });
});

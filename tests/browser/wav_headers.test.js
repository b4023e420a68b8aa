// One reading of a WAV header: the page and mivo-convert refuse the same damaged headers in the
// same words, and convert the same bytes where a recorder stopped hard left a size unfilled. The
// files are a second or two of sox's audio with one field or chunk changed, so every case is cheap.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { readFile, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { countDecodes } from './decode_count.js';
import { BUILD } from './harness.js';
import { makeLongWav } from './long_wav.js';
import { pageFixture } from './page_fixture.js';

const run = promisify(execFile);
const CONVERT = process.env.MIVO_CONVERT ?? join(BUILD, 'tools/mivo_convert/mivo-convert');
const FAILED = 'Could not convert this file: ';
const MELODY = ['synth', '0.5', 'sine', '220', ':', 'synth', '0.4', 'sine', '330'];
const sox = (type = 'wav', channels = 1) => ['-n', '-r', '44100', '-c', String(channels), '-b', '16', '-t', type, '%', ...MELODY];

const fixture = pageFixture('mivo-wav-headers-');

// The page's result line, whether its decoder was asked, and the MIDI file when one is offered.
async function convertInPage(path) {
  const { page } = await fixture.open({ initScripts: [countDecodes] });
  await page.setInputFiles('#fileInput', path);
  await page.evaluate(() => (window.decoded = 0));
  await page.click('#convertBtn');
  await page.waitForFunction(() => !document.getElementById('fileResult').hidden);
  const state = await page.evaluate(() => ({
    result: document.getElementById('fileResult').textContent,
    decoded: window.decoded,
    offered: !document.getElementById('downloadMidiBtn').hidden,
  }));
  if (state.offered) {
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#downloadMidiBtn')]);
    state.bytes = await readFile(await download.path());
  }
  return state;
}

async function native(path) {
  try {
    return { bytes: (await run(CONVERT, ['--stdout', path], { encoding: 'buffer' })).stdout };
  } catch (error) {
    return { error: String(error.stderr) };
  }
}

// A sox file of the given type, changed by edit(bytes, chunks) before it is written back; chunks
// maps each chunk's name to the offset of its header.
async function editedFile(name, type, edit, channels) {
  const path = join(fixture.dir, name);
  await run('sox', sox(type, channels).map((arg) => (arg === '%' ? path : arg)));
  const bytes = await readFile(path);
  await writeFile(path, edit(bytes, chunkOffsets(bytes)) ?? bytes);
  return path;
}

function chunkOffsets(bytes) {
  const w64 = bytes.toString('latin1', 0, 4) === 'riff';
  const offsets = {};
  for (let at = w64 ? 40 : 12; at + 8 <= bytes.length; ) {
    offsets[bytes.toString('latin1', at, at + 4)] = at;
    const size = w64 ? Number(bytes.readBigUInt64LE(at + 16)) : bytes.readUInt32LE(at + 4) + 8;
    at += size + (w64 ? (8 - (size % 8)) % 8 : size % 2);
  }
  return offsets;
}

// Inserts `inserted` at `at`, with the RIFF size kept true.
const insert = (bytes, at, inserted) => {
  const out = Buffer.concat([bytes.subarray(0, at), inserted, bytes.subarray(at)]);
  out.writeUInt32LE(out.length - 8, 4);
  return out;
};

describe('a header that cannot be true is refused by both, in the same words, and never decoded', () => {
  const cases = [
    {
      label: 'Wave64: a data size below its own 24-byte header (negative frames)',
      type: 'w64',
      edit: (b, c) => void b.writeBigUInt64LE(10n, c.data + 16),
      fault: 'its "data" chunk states a negative size',
    },
    {
      label: 'Wave64: a data size that reads as negative in 64 bits',
      type: 'w64',
      edit: (b, c) => void b.writeBigUInt64LE(2n ** 64n - 48n, c.data + 16),
      fault: 'its "data" chunk states a negative size',
    },
    {
      label: 'RF64: a sample size in ds64 that reads as negative in 64 bits',
      rf64: true,
      edit: (b, c) => void b.writeBigUInt64LE(2n ** 64n - 2n, c.ds64 + 16),
      fault: 'its "ds64" chunk states a negative size for its samples',
    },
    {
      label: 'a chunk before the samples that runs past the end',
      edit: (b, c) => insert(b, c.data, Buffer.from('JUNK\x00\x00\x10\x00', 'latin1')),
      fault: 'its "JUNK" chunk runs past the end of the file',
    },
    {
      label: 'a header cut off in its fmt chunk',
      edit: (b) => b.subarray(0, 30),
      fault: 'its "fmt " chunk runs past the end of the file',
    },
    {
      label: 'no data chunk',
      edit: (b, c) => b.subarray(0, c.data),
      fault: 'it ends before its samples begin',
    },
    {
      label: 'more chunks before the samples than any recorder writes',
      edit: (b, c) => insert(b, c.data, Buffer.from('JUNK\x00\x00\x00\x00'.repeat(256), 'latin1')),
      fault: 'it has more than 256 chunks before its samples',
    },
    {
      label: 'two fmt chunks',
      edit: (b, c) => insert(b, c.data, b.subarray(c['fmt '], c['fmt '] + 24)),
      fault: 'it has two "fmt " chunks',
    },
    {
      label: 'the samples before the fmt chunk',
      edit: (b, c) => {
        const fmt = b.subarray(c['fmt '], c['fmt '] + 24);
        return Buffer.concat([b.subarray(0, 12), b.subarray(c.data), fmt]);
      },
      fault: 'its samples come before their "fmt " chunk',
    },
    {
      label: 'zero channels',
      edit: (b, c) => void b.writeUInt16LE(0, c['fmt '] + 10),
      fault: 'its "fmt " chunk gives 0 channels',
    },
    {
      label: 'a sample rate of 0',
      edit: (b, c) => void b.writeUInt32LE(0, c['fmt '] + 12),
      fault: 'its "fmt " chunk gives a sample rate of 0 Hz',
    },
    {
      label: 'a block size that does not match the channels and bits',
      channels: 2,
      edit: (b, c) => void b.writeUInt16LE(6, c['fmt '] + 20),
      fault: 'its "fmt " chunk gives 6 bytes per frame, not 4 for 2 channels of 16 bits',
    },
  ];
  for (const c of cases) {
    test(c.label, async () => {
      let path;
      if (c.rf64) {
        path = join(fixture.dir, 'damaged.wav');
        await makeLongWav(path, sox(), { frames: 44100, rf64: true });
        const bytes = await readFile(path);
        await writeFile(path, c.edit(bytes, chunkOffsets(bytes)) ?? bytes);
      } else {
        path = await editedFile(`damaged.${c.type ?? 'wav'}`, c.type ?? 'wav', c.edit, c.channels);
      }
      const reason = `the file is damaged: ${c.fault}`;
      assert.equal((await native(path)).error, `mivo-convert: ${path}: ${reason}\n`);
      const converted = await convertInPage(path);
      assert.deepEqual(converted, { result: `${FAILED}${reason}.`, decoded: 0, offered: false });
    });
  }
});

describe('a data size left unfilled over audio that is there: both convert what is there', () => {
  const cases = [
    { label: 'a data size of 0 under a true RIFF size', size: 0 },
    { label: 'a data size of 0xFFFFFFFF', size: 0xffffffff },
  ];
  for (const c of cases) {
    test(c.label, async () => {
      const whole = await native(await editedFile('whole.wav', 'wav', () => {}, 2));
      const path = await editedFile('unfilled.wav', 'wav', (b, chunks) => void b.writeUInt32LE(c.size, chunks.data + 4), 2);
      const reference = await native(path);
      assert.ok(reference.bytes, reference.error);
      assert.deepEqual(reference.bytes, whole.bytes);
      const converted = await convertInPage(path);
      assert.match(converted.result, /^2 notes detected over 0\.9s\.$/);
      assert.deepEqual(converted.bytes, reference.bytes);
    });
  }
});

test('a sample rate above the highest both convert is refused by both, naming the highest', async () => {
  const path = await editedFile('fast.wav', 'wav', (b, c) => void b.writeUInt32LE(800000, c['fmt '] + 12));
  assert.equal((await native(path)).error, `mivo-convert: ${path}: its sample rate of 800000 Hz is above the highest we convert, 768000 Hz\n`);
  const converted = await convertInPage(path);
  assert.equal(converted.result, `${FAILED}its sample rate of 800,000 Hz is above the highest Mivo converts, 768,000 Hz.`);
  assert.equal(converted.offered, false);
});

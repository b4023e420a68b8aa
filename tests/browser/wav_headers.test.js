// One reading of a WAV header: the page and mivo-convert refuse the same damaged headers in the
// same words, convert the same bytes where a recorder stopped hard left a size unfilled, and
// convert a file cut short as far as it goes, saying so in the same words. The files are a second
// or two of sox's audio with one field or chunk changed, so every case is cheap.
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
const sox = (type = 'wav', channels = 1, encoding = ['-b', '16']) => ['-n', '-r', '44100', '-c', String(channels), ...encoding, '-t', type, '%', ...MELODY];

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

// mivo-convert's MIDI file, where it writes one, and its lines on stderr: only its complaints.
async function native(path) {
  const ran = await run(CONVERT, ['--quiet', '--stdout', path], { encoding: 'buffer' }).catch((failure) => failure);
  return { bytes: ran.stdout.length > 0 ? ran.stdout : undefined, error: String(ran.stderr), status: ran.code ?? 0 };
}

// A sox file of the given type, changed by edit(bytes, chunks) before it is written back; chunks
// maps each chunk's name to the offset of its header.
async function editedFile(name, type, edit, channels, encoding) {
  const path = join(fixture.dir, name);
  await run('sox', sox(type, channels, encoding).map((arg) => (arg === '%' ? path : arg)));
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

// A Wave64 chunk header: the letters, the GUID tail that Wave64 gives every chunk but the first,
// and a 64-bit size.
const w64ChunkHead = (name, size) => {
  const head = Buffer.concat([Buffer.from(name, 'latin1'), Buffer.from('f3acd3118cd100c04f8edb8a', 'hex'), Buffer.alloc(8)]);
  head.writeBigUInt64LE(size, 16);
  return head;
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
      label: 'Wave64: a chunk before the samples that runs 2^63 bytes past the end',
      type: 'w64',
      edit: (b, c) => Buffer.concat([b.subarray(0, c.data), w64ChunkHead('JUNK', 2n ** 63n - 1n), b.subarray(c.data)]),
      fault: 'its "JUNK" chunk runs past the end of the file',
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

test('a sample rate above the highest both convert is refused by both, in the same words', async () => {
  const path = await editedFile('fast.wav', 'wav', (b, c) => void b.writeUInt32LE(800000, c['fmt '] + 12));
  const reason = 'its sample rate of 800,000 Hz is above the highest Mivo converts, 768,000 Hz';
  assert.equal((await native(path)).error, `mivo-convert: ${path}: ${reason}\n`);
  const converted = await convertInPage(path);
  assert.equal(converted.result, `${FAILED}${reason}.`);
  assert.equal(converted.offered, false);
});

describe('a file cut short: both convert what is there, and say so in the same words', () => {
  const MELODY_FRAMES = 39690;
  const cut = (held, announced) => `the file is cut short: it holds ${held} of the ${announced} frames its header announces`;
  const held = cut('30,000', '39,690');
  // The page streams the PCM files, with mivo-convert's samples; µ-law only its decoder reads.
  const cases = [
    { label: 'RIFF', type: 'wav', streamed: true },
    { label: 'RF64', type: 'wav', layout: { rf64: true }, streamed: true },
    { label: 'Wave64', type: 'w64', streamed: true },
    { label: 'RIFF, µ-law', type: 'wav', encoding: ['-e', 'u-law'], streamed: false },
  ];
  for (const c of cases) {
    test(c.label, async () => {
      const path = join(fixture.dir, `cut.${c.type}`);
      await makeLongWav(path, sox(c.type, 2, c.encoding), { frames: 30000, announce: MELODY_FRAMES, ...c.layout });
      const reference = await native(path);
      assert.equal(reference.error, `mivo-convert: ${path}: ${held}\n`);
      assert.equal(reference.status, 1);
      assert.ok(reference.bytes);
      const converted = await convertInPage(path);
      assert.equal(converted.result, `2 notes detected over 0.7s. ${held[0].toUpperCase()}${held.slice(1)}.`);
      assert.equal(converted.decoded, c.streamed ? 0 : 1);
      if (c.streamed) assert.deepEqual(converted.bytes, reference.bytes);
    });
  }

  // IMA ADPCM's 79 blocks of 256 bytes hold 505 frames each, which the browser here cannot decode.
  const nothingHeld = [
    { label: '16-bit PCM', encoding: ['-b', '16'], words: cut('0', '39,690') },
    { label: 'IMA ADPCM', encoding: ['-e', 'ima-adpcm'], words: cut('0', '39,895') },
  ];
  for (const c of nothingHeld) {
    test(`nothing held, ${c.label}: both refuse it, in the same words`, async () => {
      const path = await editedFile('header-only.wav', 'wav', (b, chunks) => b.subarray(0, chunks.data + 8), 2, c.encoding);
      assert.deepEqual(await native(path), { bytes: undefined, error: `mivo-convert: ${path}: ${c.words}\n`, status: 1 });
      const converted = await convertInPage(path);
      assert.deepEqual(converted, { result: `${FAILED}${c.words}.`, decoded: 0, offered: false });
    });
  }
});

test('a WAV file that holds no audio is refused by both, in the same words', async () => {
  const path = await editedFile('silent.wav', 'wav', (b, c) => {
    b.writeUInt32LE(0xffffffff, c.data + 4);
    return b.subarray(0, c.data + 8);
  });
  const reason = 'the file holds no audio';
  assert.equal((await native(path)).error, `mivo-convert: ${path}: ${reason}\n`);
  const converted = await convertInPage(path);
  assert.deepEqual(converted, { result: `${FAILED}${reason}.`, decoded: 0, offered: false });
});

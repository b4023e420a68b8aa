// The rate a FLAC or Ogg file states, which the page counts the decoder's limit at: read from
// files that sox writes, and from an Opus header, which always decodes at 48 kHz.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { statedRate } from '../../conversion/stated_rate.js';

const run = promisify(execFile);

let dir;
before(async () => {
  dir = await mkdtemp(join(tmpdir(), 'mivo-stated-rate-'));
});
after(async () => {
  if (dir) await rm(dir, { recursive: true, force: true });
});

async function soxFile(name, rate) {
  const path = join(dir, name);
  await run('sox', ['-n', '-r', String(rate), '-c', '1', path, 'synth', '0.2', 'sine', '440']);
  return readFile(path);
}

// An ID3v2 tag of `size` bytes of padding before the stream, as some taggers write it.
function id3(size) {
  const tag = Buffer.alloc(10 + size);
  tag.write('ID3\x04\x00\x00', 0, 'latin1');
  [21, 14, 7, 0].forEach((shift, i) => (tag[6 + i] = (size >> shift) & 0x7f));
  return tag;
}

// The first Ogg page of an Opus stream, as far as the rate goes: one segment holding OpusHead.
function opusStart(sourceRate) {
  const head = Buffer.alloc(19);
  head.write('OpusHead', 0, 'latin1');
  head[8] = 1;
  head[9] = 1;
  head.writeUInt32LE(sourceRate, 12);
  const page = Buffer.alloc(27);
  page.write('OggS', 0, 'latin1');
  page[26] = 1;
  return Buffer.concat([page, Buffer.from([head.length]), head]);
}

test('the rates FLAC and Ogg files state, and none for other formats', async () => {
  const flac = await soxFile('a.flac', 96000);
  const cases = [
    { label: 'FLAC at 96 kHz', bytes: flac, rate: 96000 },
    { label: 'FLAC behind an ID3v2 tag', bytes: Buffer.concat([id3(300), flac]), rate: 96000 },
    { label: 'Ogg Vorbis at 88.2 kHz', bytes: await soxFile('a.ogg', 88200), rate: 88200 },
    { label: 'Opus, whatever its source rate', bytes: opusStart(44100), rate: 48000 },
    { label: 'a WAV file', bytes: await soxFile('a.wav', 96000), rate: null },
    { label: 'a few bytes', bytes: Buffer.from('fLaC'), rate: null },
  ];
  for (const c of cases) assert.equal(await statedRate(new Blob([c.bytes])), c.rate, c.label);
});

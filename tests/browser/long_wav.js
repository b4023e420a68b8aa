// Long WAV files for the tests, made cheaply: sox writes a few seconds of audio, and the file is
// then lengthened with a sparse tail of zeros (silence) to the length its header announces, or
// given a header that announces more than the file holds, or leaves its sizes unfilled.
import { execFile } from 'node:child_process';
import { open, readFile } from 'node:fs/promises';
import { promisify } from 'node:util';

const run = promisify(execFile);

// The chunks of a RIFF or Wave64 file: { name, at (the chunk header's offset), body, size }.
function chunksOf(bytes) {
  const w64 = bytes.toString('latin1', 0, 4) === 'riff';
  const chunks = [];
  for (let at = w64 ? 40 : 12; at + (w64 ? 24 : 8) <= bytes.length; ) {
    const name = bytes.toString('latin1', at, at + 4);
    const size = w64 ? Number(bytes.readBigUInt64LE(at + 16)) - 24 : bytes.readUInt32LE(at + 4);
    const body = at + (w64 ? 24 : 8);
    chunks.push({ name, at, body, size });
    at = body + size + (w64 ? (8 - (size % 8)) % 8 : size % 2);
  }
  return { w64, chunks };
}

// Makes `path` with sox from `soxArgs` (output options and effects around the file name "%"),
// then lays it out as asked:
//   frames: the audio's length in frames, the sox audio first and zeros after;
//   announce: the data size written in the header: 'frames' (default), 'unfilled' (0xFFFFFFFF),
//     'zero' (0), or a number of frames (more than the file holds makes a cut file);
//   riffSize: the RIFF size written, when not the true one (8: a recorder's header never filled);
//   rf64: rewritten as RF64, the sizes in a ds64 chunk;
//   chunkAfter: a LIST chunk after the samples.
// Returns { dataOffset, blockAlign, frames }.
export async function makeLongWav(path, soxArgs, { frames, announce = 'frames', riffSize, rf64 = false, chunkAfter = false }) {
  const at = soxArgs.indexOf('%');
  await run('sox', [...soxArgs.slice(0, at), path, ...soxArgs.slice(at + 1)]);
  const sox = await readFile(path);
  const { w64, chunks } = chunksOf(sox);
  const fmt = chunks.find((c) => c.name === 'fmt ');
  const data = chunks.find((c) => c.name === 'data');
  const blockAlign = sox.readUInt16LE(fmt.body + 12);
  const audio = sox.subarray(data.body, data.body + data.size);
  const dataBytes = frames * blockAlign;
  const announcedBytes = typeof announce === 'number' ? announce * blockAlign : dataBytes;

  let header;
  if (rf64) {
    const ds64 = Buffer.alloc(8 + 28);
    ds64.write('ds64', 0);
    ds64.writeUInt32LE(28, 4);
    ds64.writeBigUInt64LE(BigInt(4 + ds64.length + 8 + fmt.size + 8 + announcedBytes), 8);
    ds64.writeBigUInt64LE(BigInt(announcedBytes), 16);
    ds64.writeBigUInt64LE(BigInt(announcedBytes / blockAlign), 24);
    const start = Buffer.from('RF64\xff\xff\xff\xffWAVE', 'latin1');
    const dataHead = Buffer.from('data\xff\xff\xff\xff', 'latin1');
    header = Buffer.concat([start, ds64, sox.subarray(fmt.at, fmt.body + fmt.size), dataHead]);
  } else {
    header = Buffer.from(sox.subarray(0, data.body));
    const sizeField = { frames: announcedBytes, unfilled: 0xffffffff, zero: 0 }[announce] ?? announcedBytes;
    if (w64) {
      header.writeBigUInt64LE(BigInt(sizeField + 24), data.at + 16);
      header.writeBigUInt64LE(BigInt(data.body + announcedBytes), 16);
    } else {
      header.writeUInt32LE(sizeField, data.at + 4);
      header.writeUInt32LE(riffSize ?? Math.min(0xffffffff, data.body - 8 + announcedBytes), 4);
    }
  }
  const file = await open(path, 'w');
  try {
    await file.write(Buffer.concat([header, audio.subarray(0, Math.min(audio.length, dataBytes))]));
    await file.truncate(header.length + dataBytes);
    if (chunkAfter) await file.write(Buffer.from('LIST\x04\x00\x00\x00INFO', 'latin1'), 0, 12, header.length + dataBytes);
  } finally {
    await file.close();
  }
  return { dataOffset: header.length, blockAlign, frames };
}

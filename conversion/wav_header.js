// Reads the header of a WAV file (RIFF, RF64 or Wave64) from its first bytes, chunk by chunk, to
// tell where its samples lie and how they are encoded, or why the header cannot be true. It reads
// only the chunk headers and the chunks it needs, so a file of any length costs a few small reads.

// A 32-bit data size that a recorder stopped hard leaves unfilled: the samples run to the file's end.
const UNFILLED_SIZES = new Set([0, 0xffffffff]);
// Wave64 names its chunks with GUIDs: the chunk's four letters, then one of these tails.
const W64_RIFF_TAIL = [0x2e, 0x91, 0xcf, 0x11, 0xa5, 0xd6, 0x28, 0xdb, 0x04, 0xc1, 0x00, 0x00];
const W64_TAIL = [0xf3, 0xac, 0xd3, 0x11, 0x8c, 0xd1, 0x00, 0xc0, 0x4f, 0x8e, 0xdb, 0x8a];
const WAVE_FORMAT_PCM = 1;
const WAVE_FORMAT_ADPCM = 2;
const WAVE_FORMAT_IEEE_FLOAT = 3;
const WAVE_FORMAT_ALAW = 6;
const WAVE_FORMAT_MULAW = 7;
const WAVE_FORMAT_IMA_ADPCM = 0x11;
const WAVE_FORMAT_EXTENSIBLE = 0xfffe;
// Chunks before the samples are skipped one by one; a file with more is taken for damaged.
const MOST_CHUNKS = 256;

const text = (view, at, length) => String.fromCharCode(...new Uint8Array(view.buffer, view.byteOffset + at, length));
const hasTail = (view, at, tail) => tail.every((byte, i) => view.getUint8(at + 4 + i) === byte);

function chunkName(container, view) {
  if (container !== 'W64') return text(view, 0, 4);
  return hasTail(view, 0, W64_TAIL) ? text(view, 0, 4) : '';
}

function containerOf(view) {
  if (view.byteLength < 12) return null;
  const id = text(view, 0, 4);
  if ((id === 'RIFF' || id === 'RF64') && text(view, 8, 4) === 'WAVE') return id;
  if (view.byteLength >= 40 && id === 'riff' && hasTail(view, 0, W64_RIFF_TAIL) && text(view, 24, 4) === 'wave' && hasTail(view, 24, W64_TAIL)) {
    return 'W64';
  }
  return null;
}

// The fmt chunk's format tag, or its sub-format's for WAVE_FORMAT_EXTENSIBLE.
function formatTagOf(fmt) {
  const tag = fmt.getUint16(0, true);
  return tag === WAVE_FORMAT_EXTENSIBLE && fmt.byteLength >= 26 ? fmt.getUint16(24, true) : tag;
}

// Frames in a block of the encoding, where its bytes tell its frames: one for PCM, float, A-law and
// µ-law; for IMA and Microsoft ADPCM what the fmt chunk's wSamplesPerBlock gives (505 to a
// 256-byte mono block of IMA's). null for the others (MP3 and the like): only a decoder counts them.
function framesPerBlock(fmt, formatTag) {
  if ([WAVE_FORMAT_PCM, WAVE_FORMAT_IEEE_FLOAT, WAVE_FORMAT_ALAW, WAVE_FORMAT_MULAW].includes(formatTag)) return 1;
  const adpcm = formatTag === WAVE_FORMAT_ADPCM || formatTag === WAVE_FORMAT_IMA_ADPCM;
  const extended = fmt.byteLength >= 20 && fmt.getUint16(0, true) === formatTag && fmt.getUint16(16, true) >= 2;
  return adpcm && extended && fmt.getUint16(18, true) > 0 ? fmt.getUint16(18, true) : null;
}

// A count as both readers write it in their words: "80,000".
export const countText = (n) => n.toLocaleString('en-US');

// How a chunk is named in a message: by its letters when they are printable.
const chunkLabel = (name) => (/^[\x20-\x7e]{4}$/.test(name) ? `its "${name}" chunk` : 'a chunk');
const damaged = (container, fault) => ({ container, damage: `the file is damaged: ${fault}` });

// readBytes(offset, length): a promise of an ArrayBuffer with the file's bytes from offset, fewer
// at its end. fileSize: the file's length in bytes. tools/mivo_convert reads headers by these
// rules too (conversion/wav_header.cpp), so the two refuse the same files in the same words.
//
// Returns null when the file is no WAV file, and { container, damage } when its header cannot be
// true (damage says why). Otherwise { container, sampleRate, channels, formatTag, encoding ('pcm'
// or 'float' where wav_samples.js reads the samples, else null), bytesPerSample, blockAlign,
// dataOffset, frames, sizeUnfilled, cutShort }: frames is what the file holds of what its header
// announces (all that is there when the header left the size unfilled: sizeUnfilled), and
// cutShort, when it holds less than that, says so in words, else null.
export async function readWavHeader(readBytes, fileSize) {
  const start = new DataView(await readBytes(0, 40));
  const container = containerOf(start);
  if (!container) return null;
  const w64 = container === 'W64';
  const headerSize = w64 ? 24 : 8;
  const align = w64 ? 8 : 2;
  let at = w64 ? 40 : 12;
  let fmt = null;
  let ds64DataSize = null;
  for (let chunk = 0; chunk < MOST_CHUNKS; chunk++) {
    const head = at + headerSize <= fileSize ? new DataView(await readBytes(at, headerSize)) : null;
    if (!head || head.byteLength < headerSize) return damaged(container, 'it ends before its samples begin');
    const name = chunkName(container, head);
    // A 64-bit size that a signed reader takes for negative, or a Wave64 size below its own header.
    const stated = w64 ? head.getBigUint64(16, true) : BigInt(head.getUint32(4, true));
    if (w64 && (stated < 24n || stated >= 2n ** 63n)) return damaged(container, `${chunkLabel(name)} states a negative size`);
    // Kept exact for the words about the samples' length; a size held against what remains of the
    // file needs no more than a double gives.
    const exactSize = w64 ? stated - 24n : stated;
    const size = Number(exactSize);
    const body = at + headerSize;
    if (name === 'data') {
      if (!fmt) return damaged(container, 'its samples come before their "fmt " chunk');
      let announced = exactSize;
      if (container === 'RF64' && size === 0xffffffff && ds64DataSize !== null) {
        if (ds64DataSize >= 2n ** 63n) return damaged(container, 'its "ds64" chunk states a negative size for its samples');
        announced = ds64DataSize;
      } else if (!w64 && UNFILLED_SIZES.has(size)) {
        announced = null;
      }
      return describe(container, fmt, body, announced, fileSize);
    }
    if (size > fileSize - body) return damaged(container, `${chunkLabel(name)} runs past the end of the file`);
    if (name === 'fmt ') {
      if (fmt) return damaged(container, 'it has two "fmt " chunks');
      if (size < 16) return damaged(container, 'its "fmt " chunk is too short');
      fmt = new DataView(await readBytes(body, Math.min(size, 40)));
    }
    if (name === 'ds64' && size >= 16) ds64DataSize = new DataView(await readBytes(body, 16)).getBigUint64(8, true);
    at = body + size + ((align - (size % align)) % align);
  }
  return damaged(container, `it has more than ${MOST_CHUNKS} chunks before its samples`);
}

function describe(container, fmt, dataOffset, announcedBytes, fileSize) {
  const formatTag = formatTagOf(fmt);
  const channels = fmt.getUint16(2, true);
  const sampleRate = fmt.getUint32(4, true);
  const blockAlign = fmt.getUint16(12, true);
  const bitsPerSample = fmt.getUint16(14, true);
  const bytesPerSample = Math.ceil(bitsPerSample / 8);
  if (channels === 0) return damaged(container, 'its "fmt " chunk gives 0 channels');
  if (sampleRate === 0) return damaged(container, 'its "fmt " chunk gives a sample rate of 0 Hz');
  const plain = formatTag === WAVE_FORMAT_PCM || formatTag === WAVE_FORMAT_IEEE_FLOAT;
  const expected = channels * bytesPerSample;
  if (plain && blockAlign !== expected) {
    const of = `${channels} channel${channels === 1 ? '' : 's'} of ${bitsPerSample} bits`;
    return damaged(container, `its "fmt " chunk gives ${blockAlign} bytes per frame, not ${expected} for ${of}`);
  }
  if (blockAlign === 0) return damaged(container, 'its "fmt " chunk gives 0 bytes per frame');
  let encoding = null;
  if (formatTag === WAVE_FORMAT_PCM && bytesPerSample >= 1 && bytesPerSample <= 4) encoding = 'pcm';
  if (formatTag === WAVE_FORMAT_IEEE_FLOAT && (bytesPerSample === 4 || bytesPerSample === 8)) encoding = 'float';
  const present = BigInt(Math.max(0, fileSize - dataOffset));
  const sizeUnfilled = announcedBytes === null;
  const announced = announcedBytes ?? present;
  // An encoding whose frames only a decoder counts is counted a frame to a block, as a guess, and
  // judged cut short by its bytes.
  const perBlock = framesPerBlock(fmt, formatTag);
  const framesIn = (bytes) => (bytes / BigInt(blockAlign)) * BigInt(perBlock ?? 1);
  const statedFrames = framesIn(announced);
  const heldFrames = framesIn(present) < statedFrames ? framesIn(present) : statedFrames;
  let cutShort = null;
  if (perBlock !== null && heldFrames < statedFrames) {
    cutShort = `the file is cut short: it holds ${countText(heldFrames)} of the ${countText(statedFrames)} frames its header announces`;
  } else if (perBlock === null && present < announced) {
    cutShort = `the file is cut short: it holds ${countText(present)} of the ${countText(announced)} bytes of samples its header announces`;
  }
  const frames = Number(heldFrames);
  return { container, sampleRate, channels, formatTag, encoding, bytesPerSample, blockAlign, dataOffset, frames, sizeUnfilled, cutShort };
}

// The header of a chosen file, read with File.slice.
export function readWavHeaderOfFile(file) {
  return readWavHeader((offset, length) => file.slice(offset, offset + length).arrayBuffer(), file.size);
}

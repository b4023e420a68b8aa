// Reads the header of a WAV file (RIFF, RF64 or Wave64) from its first bytes, chunk by chunk, to
// tell where its samples lie and how they are encoded. It reads only the chunk headers and the
// chunks it needs, so a file of any length costs a few small reads.

// A 32-bit data size that a recorder stopped hard leaves unfilled: the samples run to the file's end.
const UNFILLED_SIZES = new Set([0, 0xffffffff]);
// Wave64 names its chunks with GUIDs: the chunk's four letters, then one of these tails.
const W64_RIFF_TAIL = [0x2e, 0x91, 0xcf, 0x11, 0xa5, 0xd6, 0x28, 0xdb, 0x04, 0xc1, 0x00, 0x00];
const W64_TAIL = [0xf3, 0xac, 0xd3, 0x11, 0x8c, 0xd1, 0x00, 0xc0, 0x4f, 0x8e, 0xdb, 0x8a];
const WAVE_FORMAT_PCM = 1;
const WAVE_FORMAT_IEEE_FLOAT = 3;
const WAVE_FORMAT_EXTENSIBLE = 0xfffe;
// Chunks before the samples are skipped one by one; a file with more is taken for damaged.
const MOST_CHUNKS = 256;

const text = (view, at, length) => String.fromCharCode(...new Uint8Array(view.buffer, view.byteOffset + at, length));
const hasTail = (view, at, tail) => tail.every((byte, i) => view.getUint8(at + 4 + i) === byte);

// The container's layout: the size of a chunk's header, how its size is read (and whether it
// counts the header), and the alignment of the next chunk.
const CONTAINERS = {
  RIFF: { headerSize: 8, size: (view) => view.getUint32(4, true), countsHeader: false, align: 2 },
  RF64: { headerSize: 8, size: (view) => view.getUint32(4, true), countsHeader: false, align: 2 },
  W64: { headerSize: 24, size: (view) => Number(view.getBigUint64(16, true)), countsHeader: true, align: 8 },
};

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

// The sample encoding of a fmt chunk: 'pcm' or 'float', or null for one we do not read
// (compressed or companded audio).
function encodingOf(fmt) {
  let tag = fmt.getUint16(0, true);
  if (tag === WAVE_FORMAT_EXTENSIBLE && fmt.byteLength >= 26) tag = fmt.getUint16(24, true);
  if (tag === WAVE_FORMAT_PCM) return 'pcm';
  if (tag === WAVE_FORMAT_IEEE_FLOAT) return 'float';
  return null;
}

// readBytes(offset, length): a promise of an ArrayBuffer with the file's bytes from offset, fewer
// at its end. fileSize: the file's length in bytes.
//
// Returns null when the file is no WAV file. Otherwise { container, sampleRate, channels,
// encoding ('pcm' or 'float', null when the samples are encoded otherwise), bytesPerSample,
// blockAlign, dataOffset, frames, statedFrames }: frames is what the file holds of what its header
// announces, statedFrames what it announces (the file is cut short when it holds fewer), and both
// count what is there when the header left the size unfilled. A WAV file whose chunks cannot be
// followed to its samples gives { damaged: true }.
export async function readWavHeader(readBytes, fileSize) {
  const start = new DataView(await readBytes(0, 40));
  const container = containerOf(start);
  if (!container) return null;
  const layout = CONTAINERS[container];
  let at = container === 'W64' ? 40 : 12;
  let fmt = null;
  let ds64DataSize = null;
  for (let chunk = 0; chunk < MOST_CHUNKS && at + layout.headerSize <= fileSize; chunk++) {
    const head = new DataView(await readBytes(at, layout.headerSize));
    if (head.byteLength < layout.headerSize) break;
    const name = chunkName(container, head);
    const size = layout.size(head) - (layout.countsHeader ? layout.headerSize : 0);
    const body = at + layout.headerSize;
    if (name === 'data') {
      if (!fmt) break;
      let announced = size;
      if (container === 'RF64' && size === 0xffffffff && ds64DataSize !== null) announced = ds64DataSize;
      else if (container !== 'W64' && UNFILLED_SIZES.has(size)) announced = null;
      return describe(container, fmt, body, announced, fileSize);
    }
    if (size < 0) break;
    if (name === 'fmt ' && size >= 16) fmt = new DataView(await readBytes(body, Math.min(size, 40)));
    if (name === 'ds64' && size >= 16) ds64DataSize = Number(new DataView(await readBytes(body, 16)).getBigUint64(8, true));
    at = body + size + ((layout.align - (size % layout.align)) % layout.align);
  }
  return { container, damaged: true };
}

function describe(container, fmt, dataOffset, announcedBytes, fileSize) {
  const channels = fmt.getUint16(2, true);
  const sampleRate = fmt.getUint32(4, true);
  const blockAlign = fmt.getUint16(12, true);
  const bitsPerSample = fmt.getUint16(14, true);
  const bytesPerSample = Math.ceil(bitsPerSample / 8);
  if (channels === 0 || blockAlign === 0) return { container, damaged: true };
  let encoding = encodingOf(fmt);
  const readable =
    blockAlign === channels * bytesPerSample &&
    (encoding === 'pcm' ? bytesPerSample >= 1 && bytesPerSample <= 4 : bytesPerSample === 4 || bytesPerSample === 8);
  if (!readable) encoding = null;
  const present = Math.max(0, fileSize - dataOffset);
  const statedFrames = Math.floor((announcedBytes ?? present) / blockAlign);
  const frames = Math.min(statedFrames, Math.floor(present / blockAlign));
  return { container, sampleRate, channels, encoding, bytesPerSample, blockAlign, dataOffset, frames, statedFrames };
}

// The header of a chosen file, read with File.slice.
export function readWavHeaderOfFile(file) {
  return readWavHeader((offset, length) => file.slice(offset, offset + length).arrayBuffer(), file.size);
}

// The sample rate that a FLAC or Ogg file states at its start, where the browser's decoder counts
// its limit too: a few bytes read, whatever the file's length. null for other formats.

const ID3_HEADER_BYTES = 10;
const HEAD_BYTES = 128;
// Opus always decodes at this rate, whatever rate its header records of the source.
const OPUS_RATE = 48000;

const text = (bytes, at, length) => String.fromCharCode(...bytes.subarray(at, at + length));

// An ID3v2 tag that some writers put before a FLAC stream: its length, syncsafe, after its header.
function id3Length(bytes) {
  if (bytes.length < ID3_HEADER_BYTES || text(bytes, 0, 3) !== 'ID3') return 0;
  const size = ((bytes[6] & 0x7f) << 21) | ((bytes[7] & 0x7f) << 14) | ((bytes[8] & 0x7f) << 7) | (bytes[9] & 0x7f);
  const footer = bytes[5] & 0x10 ? ID3_HEADER_BYTES : 0;
  return ID3_HEADER_BYTES + size + footer;
}

// FLAC: "fLaC", then the STREAMINFO block, whose rate is 20 bits at byte 10 of its body.
function flacRate(bytes) {
  if (bytes.length < 21 || text(bytes, 0, 4) !== 'fLaC' || (bytes[4] & 0x7f) !== 0) return null;
  return (bytes[18] << 12) | (bytes[19] << 4) | (bytes[20] >> 4) || null;
}

// Ogg: the first page's first packet, a Vorbis or Opus identification header.
function oggRate(bytes) {
  if (bytes.length < 27 || text(bytes, 0, 4) !== 'OggS') return null;
  const packet = 27 + bytes[26];
  if (text(bytes, packet, 8) === 'OpusHead') return OPUS_RATE;
  if (bytes.length < packet + 16 || text(bytes, packet, 7) !== '\x01vorbis') return null;
  return new DataView(bytes.buffer, bytes.byteOffset).getUint32(packet + 12, true) || null;
}

export async function statedRate(file) {
  const head = new Uint8Array(await file.slice(0, HEAD_BYTES).arrayBuffer());
  const skip = id3Length(head);
  const bytes = skip ? new Uint8Array(await file.slice(skip, skip + HEAD_BYTES).arrayBuffer()) : head;
  return flacRate(bytes) ?? oggRate(bytes);
}

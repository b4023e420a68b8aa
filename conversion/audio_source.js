// Opens a chosen file for conversion, one of two ways. What the browser's decoder takes whole is
// read and decoded whole, as always. A WAV file too long for it is streamed from the file at its
// own rate, with mivo-convert's samples and mix, so any length converts in bounded memory. The
// header decides before anything else is read: a WAV header that cannot be true is refused as
// damaged, by the rules mivo-convert follows, and a WAV file that the decoder refuses all the
// same is streamed then. A file too long for the decoder that cannot be streamed gets a message
// that says why and what to do. A WAV file cut short of what its header announces is converted as
// far as it goes, streamed where it can be (so from mivo-convert's samples), and told as cut.
import { wasm } from '../page/engine/wasm.js';
import { decoderMostMinutes, decoderTakes } from './decoder_limit.js';
import { mixOfBuffer } from './file_conversion.js';
import { mediaDuration } from './media_duration.js';
import { statedRate } from './stated_rate.js';
import { StreamedWav } from './streamed_wav.js';
import { countText, readWavHeaderOfFile } from './wav_header.js';

// WAV encodings that only the browser's decoder reads, by their format tags.
const ENCODING_NAMES = { 2: 'Microsoft ADPCM', 6: 'A-law', 7: 'µ-law', 0x11: 'IMA ADPCM', 0x50: 'MPEG', 0x55: 'MP3' };

function encodingName({ formatTag, bytesPerSample }) {
  if (formatTag === 1) return `${8 * bytesPerSample}-bit PCM`;
  if (formatTag === 3) return `${8 * bytesPerSample}-bit float`;
  return ENCODING_NAMES[formatTag] ?? `format 0x${formatTag.toString(16).padStart(4, '0')}`;
}

// The decoder counts its limit at the file's rate and at the context's, to which it resamples:
// the message names the rate that binds. The recording's minutes are rounded up and the
// decoder's down, so that the one always reads longer.
function beyondDecoder(seconds, fileRate, contextRate) {
  const rate = Math.max(fileRate, contextRate);
  return (
    `it lasts about ${countText(Math.ceil(seconds / 60))} minutes, longer than the browser's built-in decoder takes ` +
    `at ${countText(rate)} Hz (about ${decoderMostMinutes(rate)} minutes)`
  );
}

const tooLong = (seconds, fileRate, contextRate) =>
  new Error(
    `${beyondDecoder(seconds, fileRate, contextRate)}. Save it as a WAV file, which Mivo reads at any length, ` +
      'or convert it with mivo-convert.',
  );

// A WAV file whose samples only the decoder reads, too long for it.
const tooLongToDecode = (header, contextRate) =>
  new Error(
    `its encoding, ${encodingName(header)}, is one that only the browser's built-in decoder reads here, and ` +
      `${beyondDecoder(header.frames / header.sampleRate, header.sampleRate, contextRate)}. ` +
      'Save it as a 16-bit WAV file, which Mivo reads at any length, or convert it with mivo-convert.',
  );

// What a WAV file holds nothing of cannot be converted.
const nothingHeld = (header) => new Error(`${header.cutShort ?? 'the file holds no audio'}.`);

// A streamed WAV file, or why it cannot be converted, in mivo-convert's words.
function streamed(file, header) {
  const highest = wasm().highest_sample_rate();
  if (header.sampleRate > highest) {
    throw new Error(`its sample rate of ${countText(header.sampleRate)} Hz is above the highest Mivo converts, ${countText(highest)} Hz.`);
  }
  if (header.frames === 0) throw nothingHeld(header);
  const stream = new StreamedWav(file, header);
  return { mix: stream, duration: header.frames / header.sampleRate, stop: () => stream.stop(), cutShort: header.cutShort };
}

// Returns { mix, duration, stop, cutShort }: the mix as convertMix takes it, the recording's
// length in seconds, stop(), to be called when the conversion ends, however it ends, and the
// words that tell a WAV file cut short (null for a whole file).
export async function openAudio(file, decodeCtx) {
  const contextRate = decodeCtx.sampleRate;
  const header = await readWavHeaderOfFile(file);
  if (header?.damage) throw new Error(`${header.damage}.`);
  const streamable = Boolean(header?.encoding);
  // A size left unfilled is not the decoder's to guess at, and a file cut short is read as
  // mivo-convert reads it: what the file holds is streamed.
  if (streamable && (header.sizeUnfilled || header.cutShort)) return streamed(file, header);
  if (header?.cutShort && header.frames === 0) throw nothingHeld(header);
  if (header && !decoderTakes(header.frames, header.sampleRate, contextRate)) {
    if (streamable) return streamed(file, header);
    throw tooLongToDecode(header, contextRate);
  }
  // Another format's length is looked up whatever its size: silence compresses to next to nothing.
  if (!header) {
    const seconds = await mediaDuration(file);
    const fileRate = (await statedRate(file)) ?? contextRate;
    if (seconds !== null && !decoderTakes(Math.ceil(seconds * fileRate), fileRate, contextRate)) {
      throw tooLong(seconds, fileRate, contextRate);
    }
  }
  let audioBuffer;
  try {
    audioBuffer = await decodeCtx.decodeAudioData(await file.arrayBuffer());
  } catch (error) {
    if (streamable) return streamed(file, header);
    throw error;
  }
  return { mix: mixOfBuffer(audioBuffer), duration: audioBuffer.duration, stop: () => {}, cutShort: header?.cutShort ?? null };
}

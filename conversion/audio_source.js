// Opens a chosen file for conversion, one of two ways. What the browser's decoder takes whole is
// read and decoded whole, as always. A WAV file too long for it is streamed from the file at its
// own rate, with mivo-convert's samples and mix, so any length converts in bounded
// memory. The header decides before anything else is read; a WAV file that the decoder refuses
// all the same is streamed then. Another format too long for the decoder gets a message that
// says so and what to do.
import { decoderMostMinutes, decoderTakes } from './decoder_limit.js';
import { mixOfBuffer } from './file_conversion.js';
import { mediaDuration } from './media_duration.js';
import { StreamedWav } from './streamed_wav.js';
import { readWavHeaderOfFile } from './wav_header.js';

// The highest rate mivo-convert converts: above it the detector's window would be sized for no
// real recording.
const HIGHEST_SAMPLE_RATE = 768000;

const count = (n) => n.toLocaleString('en-US');

// The recording's minutes rounded up and the decoder's down, so that the one always reads longer.
function tooLong(minutes, contextRate) {
  return new Error(
    `it lasts about ${count(Math.ceil(minutes))} minutes, longer than the browser's built-in decoder takes ` +
      `(about ${decoderMostMinutes(contextRate)} minutes). Save it as a WAV file, which Mivo reads at any length, ` +
      'or convert it with mivo-convert.',
  );
}

// A streamed WAV file, or why it cannot be converted, as mivo-convert would say it.
function streamed(file, header) {
  if (header.sampleRate <= 0 || header.sampleRate > HIGHEST_SAMPLE_RATE) {
    throw new Error(`its sample rate of ${count(header.sampleRate)} Hz is outside what Mivo converts.`);
  }
  if (header.frames < header.statedFrames) {
    throw new Error(
      `the file is cut short: it holds ${count(header.frames)} of the ${count(header.statedFrames)} frames its header announces.`,
    );
  }
  if (header.frames === 0) throw new Error('the file holds no audio.');
  const stream = new StreamedWav(file, header);
  return { mix: stream, duration: header.frames / header.sampleRate, stop: () => stream.stop() };
}

// Returns { mix, duration, stop }: the mix as convertMix takes it, the recording's length in
// seconds, and stop(), to be called when the conversion ends, however it ends.
export async function openAudio(file, decodeCtx) {
  const contextRate = decodeCtx.sampleRate;
  const header = await readWavHeaderOfFile(file);
  const streamable = Boolean(header?.encoding);
  // As long as the header says: a file cut short of that is streamed, to be reported as cut.
  const beyondDecoder = header && !header.damaged && !decoderTakes(header.statedFrames, header.sampleRate, contextRate);
  if (beyondDecoder && streamable) return streamed(file, header);
  if (beyondDecoder) throw tooLong(header.statedFrames / header.sampleRate / 60, contextRate);
  // Another format's length is looked up whatever its size: silence compresses to next to nothing.
  if (!header) {
    const seconds = await mediaDuration(file);
    if (seconds !== null && !decoderTakes(Math.ceil(seconds * contextRate), contextRate, contextRate)) {
      throw tooLong(seconds / 60, contextRate);
    }
  }
  let audioBuffer;
  try {
    audioBuffer = await decodeCtx.decodeAudioData(await file.arrayBuffer());
  } catch (error) {
    if (streamable) return streamed(file, header);
    throw error;
  }
  return { mix: mixOfBuffer(audioBuffer), duration: audioBuffer.duration, stop: () => {} };
}

// The longest recording the browser's decoder takes whole (decodeAudioData). Measured with
// Debian's Chromium 156 on these machines, with WAV files of silence: it decodes up to a length
// in frames, whatever the channel count, the sample format or the file's size in bytes (mono and
// stereo 16-bit, mono float, up to 1.04 GB of file), and beyond it answers "Unable to decode audio
// data". The length counts both at the file's own rate and at the context's, to which the decoder
// resamples: a 48 kHz file of 280,000,000 frames is refused at a 44.1 kHz context too.
//   takes 268,435,455 frames: 101.4 minutes at 44.1 kHz, 93.2 minutes at 48 kHz
//   refuses 268,435,456 frames (2^28)
// Meanwhile the browser holds about four times the decoded audio.
export const DECODER_MOST_FRAMES = 2 ** 28 - 1;

// Whether the decoder takes a recording of `frames` at `sampleRate` whole, at a context's rate.
export function decoderTakes(frames, sampleRate, contextRate) {
  return Math.max(frames, Math.ceil((frames * contextRate) / sampleRate)) <= DECODER_MOST_FRAMES;
}

// The longest the decoder takes at a context's rate, in whole minutes.
export const decoderMostMinutes = (contextRate) => Math.floor(DECODER_MOST_FRAMES / contextRate / 60);

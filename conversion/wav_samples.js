// Turns a WAV file's interleaved frames into the mono samples that mivo-convert makes of them.
// Each sample becomes the 32-bit float that libsndfile reads (16-bit m as m/32768, so a 16-bit
// file's windows stay on the grid of the engine's exact integer path), and the channels are mixed
// one at a time in channel order, each divided by the channel count and added in double, the sum
// rounded to 32 bits after every channel, as conversion/downmix.cpp defines the mix.

// The sample at index k of the bytes, as a double holding the 32-bit float libsndfile reads.
const SAMPLE_READERS = {
  pcm: {
    1: (bytes) => (k) => (bytes.getUint8(k) - 128) / 128,
    2: (bytes) => {
      const samples = new Int16Array(bytes.buffer, bytes.byteOffset, bytes.byteLength >> 1);
      return (k) => samples[k] / 32768;
    },
    3: (bytes) => (k) => {
      const at = 3 * k;
      return ((bytes.getUint8(at) | (bytes.getUint8(at + 1) << 8) | (bytes.getInt8(at + 2) << 16)) * 256) / 2 ** 31;
    },
    // libsndfile rounds a 32-bit sample to a float before scaling it.
    4: (bytes) => {
      const samples = new Int32Array(bytes.buffer, bytes.byteOffset, bytes.byteLength >> 2);
      return (k) => Math.fround(samples[k]) / 2 ** 31;
    },
  },
  float: {
    4: (bytes) => {
      const samples = new Float32Array(bytes.buffer, bytes.byteOffset, bytes.byteLength >> 2);
      return (k) => samples[k];
    },
    8: (bytes) => {
      const samples = new Float64Array(bytes.buffer, bytes.byteOffset, bytes.byteLength >> 3);
      return (k) => Math.fround(samples[k]);
    },
  },
};

// The first byteLength bytes of the ArrayBuffer `bytes` hold frames, starting at a frame; header:
// as readWavHeader gives it. Writes the frames' mono samples into mono from offset `at`; returns
// how many.
export function mixToMono(bytes, byteLength, header, mono, at) {
  const { channels, encoding, bytesPerSample, blockAlign } = header;
  const frames = Math.floor(byteLength / blockAlign);
  const sample = SAMPLE_READERS[encoding][bytesPerSample](new DataView(bytes, 0, frames * blockAlign));
  const out = mono.subarray(at, at + frames);
  if (channels === 1) {
    for (let i = 0; i < frames; i++) out[i] = sample(i);
    return frames;
  }
  out.fill(0);
  for (let c = 0; c < channels; c++) {
    for (let i = 0, k = c; i < frames; i++, k += channels) out[i] += sample(k) / channels;
  }
  return frames;
}

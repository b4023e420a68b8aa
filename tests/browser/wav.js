// Writes mono 32-bit float WAV files for the tests.
import { writeFile } from 'node:fs/promises';

// The 44-byte header of a mono WAV file of `dataLength` bytes: `format` 1 for PCM, 3 for float.
export function monoWavHeader({ format, bitsPerSample, sampleRate, dataLength }) {
  const bytesPerSample = bitsPerSample / 8;
  const header = Buffer.alloc(44);
  header.write('RIFF', 0);
  header.writeUInt32LE(36 + dataLength, 4);
  header.write('WAVEfmt ', 8);
  header.writeUInt32LE(16, 16);
  header.writeUInt16LE(format, 20);
  header.writeUInt16LE(1, 22);
  header.writeUInt32LE(sampleRate, 24);
  header.writeUInt32LE(sampleRate * bytesPerSample, 28);
  header.writeUInt16LE(bytesPerSample, 32);
  header.writeUInt16LE(bitsPerSample, 34);
  header.write('data', 36);
  header.writeUInt32LE(dataLength, 40);
  return header;
}

export async function writeFloatWav(path, samples, sampleRate) {
  const data = Buffer.alloc(samples.length * 4);
  samples.forEach((s, i) => data.writeFloatLE(s, i * 4));
  await writeFile(path, Buffer.concat([monoWavHeader({ format: 3, bitsPerSample: 32, sampleRate, dataLength: data.length }), data]));
}

// Tones of [frequency, seconds] with short gaps, a sweep and some noise: every detector path.
export function testMelody(sampleRate) {
  const out = [];
  let seed = 12345;
  const random = () => ((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648) * 2 - 1;
  for (const [frequency, seconds] of [[440, 0.4], [493.88, 0.3], [0, 0.1], [329.63, 0.5], [98, 0.4]]) {
    for (let i = 0; i < seconds * sampleRate; i++) {
      out.push(frequency ? 0.4 * Math.sin((2 * Math.PI * frequency * i) / sampleRate) : 0);
    }
  }
  const sweep = 0.4 * sampleRate;
  for (let i = 0; i < sweep; i++) {
    const t = i / sampleRate;
    out.push(0.3 * Math.sin(2 * Math.PI * (150 * t + (600 * t * t) / 2)));
  }
  for (let i = 0; i < 0.2 * sampleRate; i++) out.push(0.2 * random());
  return Float32Array.from(out);
}

// A WAV file's mono mix, read from the file as a conversion asks for it, never whole: memory
// stays a few slices' worth whatever the file's length. The file's samples come through one
// stream into one buffer used again and again, so a long file touches no fresh memory for them;
// the browser reads ahead into the stream while the page mixes and the workers analyse, so reading
// and analysis overlap.
import { mixToMono } from './wav_samples.js';

// Bytes mixed at a time: a few milliseconds' work.
const SLICE_BYTES = 1 << 20;

export class StreamedWav {
  // header: as readWavHeader gives it, for a file whose samples this module reads.
  constructor(file, header) {
    const { dataOffset, blockAlign, frames } = header;
    this.header = header;
    this.sampleRate = header.sampleRate;
    this.frames = frames;
    this.reader = file.slice(dataOffset, dataOffset + frames * blockAlign).stream().getReader({ mode: 'byob' });
    this.bytes = new ArrayBuffer(Math.max(1, Math.floor(SLICE_BYTES / blockAlign)) * blockAlign);
    this.framesRead = 0;
    this.mono = new Float32Array(0);
    this.monoStart = 0; // the stream position of mono[0]
    this.monoEnd = 0;
    this.stopped = false;
    this.queue = Promise.resolve();
  }

  // Copies the mix of frames [start, end) into `into`. Calls come in the order of the stretches,
  // whose starts never go back; each may begin before the last one's end.
  fill(into, start, end) {
    const filled = this.queue.then(() => this.#fill(into, start, end));
    this.queue = filled.catch(() => {});
    return filled;
  }

  // Reads nothing more: a conversion that ended early leaves no read behind.
  stop() {
    if (this.stopped) return;
    this.stopped = true;
    this.reader.cancel().catch(() => {});
  }

  async #fill(into, start, end) {
    this.#dropBefore(start);
    while (this.monoEnd < end) await this.#readSlice();
    into.set(this.mono.subarray(start - this.monoStart, end - this.monoStart));
  }

  #dropBefore(start) {
    const from = Math.min(start, this.monoEnd) - this.monoStart;
    if (from <= 0) return;
    this.mono.copyWithin(0, from, this.monoEnd - this.monoStart);
    this.monoStart += from;
  }

  // Fills the byte buffer from the stream, as far as the file goes; returns how many bytes.
  async #readBytes() {
    let filled = 0;
    while (filled < this.bytes.byteLength) {
      const { value, done } = await this.reader.read(new Uint8Array(this.bytes, filled));
      if (this.stopped) throw new Error('The conversion was stopped.');
      // The read takes the buffer over and hands it back in the view, at the end too.
      if (value) this.bytes = value.buffer;
      if (done) break;
      filled += value.byteLength;
    }
    return filled;
  }

  // Mixes the next slice onto the end of what is held.
  async #readSlice() {
    const { blockAlign } = this.header;
    const wanted = Math.min(this.bytes.byteLength, (this.frames - this.framesRead) * blockAlign);
    const got = wanted > 0 ? await this.#readBytes() : 0;
    const frames = Math.floor(Math.min(got, wanted) / blockAlign);
    if (frames === 0) throw new Error('The file ended early.');
    const held = this.monoEnd - this.monoStart;
    if (this.mono.length < held + frames) {
      const grown = new Float32Array(held + this.bytes.byteLength / blockAlign);
      grown.set(this.mono.subarray(0, held));
      this.mono = grown;
    }
    mixToMono(this.bytes, frames * blockAlign, this.header, this.mono, held);
    this.monoEnd += frames;
    this.framesRead += frames;
  }
}

// A WAV file's mono mix, read from the file in slices as a conversion asks for it, never whole:
// memory stays a few slices' worth whatever the file's length. The next slice is read while the
// page mixes the one before and the workers analyse, so reading and analysis overlap.
import { mixToMono } from './wav_samples.js';

// Bytes per read: large enough that the browser's cost per read is lost in it, small enough that
// a slice is mixed in a few milliseconds.
const SLICE_BYTES = 1 << 20;

export class StreamedWav {
  // header: as readWavHeader gives it, for a file whose samples this module reads.
  constructor(file, header) {
    this.file = file;
    this.header = header;
    this.sampleRate = header.sampleRate;
    this.frames = header.frames;
    this.framesPerSlice = Math.max(1, Math.floor(SLICE_BYTES / header.blockAlign));
    this.framesAsked = 0; // frames whose slice has been asked of the file
    this.framesRead = 0;
    this.mono = new Float32Array(0);
    this.monoStart = 0; // the stream position of mono[0]
    this.monoEnd = 0;
    this.nextSlice = null;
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
    this.stopped = true;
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

  #askNextSlice() {
    if (this.stopped || this.framesAsked >= this.frames) return null;
    const { blockAlign, dataOffset } = this.header;
    const first = this.framesAsked;
    this.framesAsked = Math.min(this.frames, first + this.framesPerSlice);
    const from = dataOffset + first * blockAlign;
    return this.file.slice(from, dataOffset + this.framesAsked * blockAlign).arrayBuffer();
  }

  // Mixes the next slice onto the end of what is held, and asks for the one after.
  async #readSlice() {
    this.nextSlice ??= this.#askNextSlice();
    if (!this.nextSlice) throw new Error(this.stopped ? 'The conversion was stopped.' : 'The file ended early.');
    const bytes = await this.nextSlice;
    if (this.stopped) throw new Error('The conversion was stopped.');
    this.nextSlice = this.#askNextSlice();
    const held = this.monoEnd - this.monoStart;
    if (this.mono.length < held + this.framesPerSlice) {
      const grown = new Float32Array(held + this.framesPerSlice);
      grown.set(this.mono.subarray(0, held));
      this.mono = grown;
    }
    const frames = mixToMono(bytes, this.header, this.mono, held);
    if (frames === 0) throw new Error('The file ended early.');
    this.monoEnd += frames;
    this.framesRead += frames;
  }
}

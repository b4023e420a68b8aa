// The audio-thread half of live capture, run in the page's audio worklet. It gathers the render
// quanta of its one input channel into blocks of `blockLength` samples and hands each full block
// to the page thread by transfer. The page makes a block one hop of its detector long, so every
// block ends on a hop boundary: the sample that completes a hop leaves the audio thread in the
// very quantum that brought it, and no quantum passes without a hop for nothing.
class CaptureProcessor extends AudioWorkletProcessor {
  constructor({ processorOptions }) {
    super();
    this.blockLength = processorOptions.blockLength;
    this.block = new Float32Array(this.blockLength);
    this.filled = 0;
  }

  process(inputs, outputs) {
    // While nothing plays into the node its input has no channel; a script-processing node hears
    // silence then, and so does this one.
    const channel = inputs[0][0];
    const frames = channel?.length ?? outputs[0][0].length;
    for (let taken = 0; taken < frames; ) {
      const count = Math.min(frames - taken, this.blockLength - this.filled);
      if (channel) this.block.set(channel.subarray(taken, taken + count), this.filled);
      this.filled += count;
      taken += count;
      if (this.filled === this.blockLength) {
        this.port.postMessage(this.block, [this.block.buffer]);
        this.block = new Float32Array(this.blockLength);
        this.filled = 0;
      }
    }
    return true;
  }
}

registerProcessor('mivo-capture', CaptureProcessor);

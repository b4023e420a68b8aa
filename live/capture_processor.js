// The audio-thread half of live capture, run in the page's audio worklet. It gathers the render
// quanta of its one input channel into blocks of `blockLength` samples and hands each full block
// by transfer, with the stream position of its first sample (the context's frame count since it
// started), to the detector's worker, on the port that the page sends it first. (Chromium still
// delivers them by way of the page thread: while it is busy they wait, and are kept.) Blocks made
// before that port arrives wait for it. The page makes a block one hop of its detector long, so
// every block ends on a hop boundary: the sample that completes a hop leaves the audio thread in
// the very quantum that brought it. The worker hands each block's buffer back once it has used
// it, so the audio thread allocates only while the first few blocks are in flight; a change of
// the hop comes from the page as a new block length, and takes effect at the next block.
class CaptureProcessor extends AudioWorkletProcessor {
  constructor({ processorOptions }) {
    super();
    this.blockLength = processorOptions.blockLength;
    this.spare = [];
    this.block = new Float32Array(this.blockLength);
    this.filled = 0;
    this.blockStart = 0;
    this.waiting = [];
    this.out = null;
    this.port.onmessage = ({ data }) => {
      if (typeof data === 'number') {
        this.blockLength = data;
        this.spare.length = 0;
      } else {
        this.out = data;
        this.out.onmessage = ({ data: returned }) => {
          if (returned.length === this.blockLength) this.spare.push(returned);
        };
        for (const message of this.waiting) this.send(message);
        this.waiting = null;
      }
    };
  }

  send(message) {
    if (this.out) this.out.postMessage(message, [message.samples.buffer]);
    else this.waiting.push(message);
  }

  nextBlock() {
    return this.spare.pop() ?? new Float32Array(this.blockLength);
  }

  process(inputs, outputs) {
    // While nothing plays into the node its input has no channel; a script-processing node hears
    // silence then, and so does this one.
    const channel = inputs[0][0];
    const frames = channel?.length ?? outputs[0][0].length;
    for (let taken = 0; taken < frames; ) {
      if (this.filled === 0) {
        this.blockStart = currentFrame + taken;
        if (this.block.length !== this.blockLength) this.block = this.nextBlock();
      }
      const count = Math.min(frames - taken, this.block.length - this.filled);
      if (channel) this.block.set(channel.subarray(taken, taken + count), this.filled);
      else this.block.fill(0, this.filled, this.filled + count);
      this.filled += count;
      taken += count;
      if (this.filled === this.block.length) {
        this.send({ position: this.blockStart, samples: this.block });
        this.block = this.nextBlock();
        this.filled = 0;
      }
    }
    return true;
  }
}

registerProcessor('mivo-capture', CaptureProcessor);

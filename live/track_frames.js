// The track's frames, read in the detector's worker from the stream of the page's
// MediaStreamTrackProcessor. Frames come at the capture's rate, which need not be any audio
// context's. Each frame is mixed to mono as Web Audio mixes channels (their mean) into buffers
// kept from frame to frame.

// Reads the frames of `readable` at `rate` and calls onBlock(samples) with each; samples stay
// valid until onBlock returns. A frame that cannot be read, or comes at another rate, ends the
// reading with onFailure(error). Returns the function that stops it,
// after which nothing more is delivered.
export function readTrackFrames(readable, rate, onBlock, onFailure) {
  const reader = readable.getReader();
  let stopped = false;
  let planes = [];
  let mono = new Float32Array(0);

  // Copies and mixes the frame; returns its samples.
  const take = (frame) => {
    const length = frame.numberOfFrames;
    const channels = frame.numberOfChannels;
    if (frame.sampleRate !== rate) throw new Error(`capture frames came at ${frame.sampleRate} Hz, not ${rate} Hz`);
    if (mono.length < length || planes.length !== channels) {
      mono = new Float32Array(length);
      planes = Array.from({ length: channels }, () => new Float32Array(length));
    }
    const samples = mono.subarray(0, length);
    if (channels === 1) {
      frame.copyTo(samples, { planeIndex: 0, format: 'f32-planar' });
    } else {
      planes.forEach((plane, c) => frame.copyTo(plane.subarray(0, length), { planeIndex: c, format: 'f32-planar' }));
      const scale = 1 / channels;
      for (let i = 0; i < length; i++) {
        let sum = 0;
        for (let c = 0; c < channels; c++) sum += planes[c][i];
        samples[i] = sum * scale;
      }
    }
    return samples;
  };

  (async () => {
    while (!stopped) {
      let frame = null;
      let samples;
      try {
        const { value, done } = await reader.read();
        frame = value;
        if (done || stopped) break;
        samples = take(frame);
      } catch (error) {
        if (!stopped) onFailure(error);
        stopped = true;
        break;
      } finally {
        frame?.close();
      }
      onBlock(samples);
    }
  })();
  return () => {
    stopped = true;
    reader.cancel().catch(() => {});
  };
}

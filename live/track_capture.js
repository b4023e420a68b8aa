// Live capture straight from the microphone's track: a MediaStreamTrackProcessor hands the page
// thread the capture's own frames (1024 samples at 44.1 kHz through PulseAudio), without the
// passage into an audio context, which costs about 18 ms more. Frames come at the capture's rate,
// which need not be any audio context's, so the detector runs at this rate. Each frame is mixed
// to mono as Web Audio mixes two channels (half their sum) into buffers kept from frame to frame,
// and delivered to be counted: a frame's timestamp cannot place it in the stream, since through
// PulseAudio it moves with the server's latency estimate (by 136 ms at once, while the frames kept
// coming every 23 ms).

// The frames the processor may hold while the page thread is busy: about 1.5 s of the 1024-sample
// frames that PulseAudio delivers at 44.1 kHz, less where a capture's frames are shorter (0.64 s
// of 10 ms frames). It drops the oldest beyond them, so a busy page would lose samples long before
// it lost them here.
const MAX_QUEUED_FRAMES = 64;

// The capture's rate, or null when this path cannot run here.
export function trackCaptureRate(stream) {
  if (typeof window.MediaStreamTrackProcessor !== 'function') return null;
  return stream.getAudioTracks()[0]?.getSettings().sampleRate ?? null;
}

// Reads the frames of `stream`'s track at `rate` and calls onBlock(samples, null) with each, on
// the page thread; samples stay valid until onBlock returns. A frame that cannot be read, or
// comes at another rate, ends this path with onFailure(error). Returns the function that stops
// it, after which nothing more is delivered.
export function connectTrackCapture(stream, rate, onBlock, onFailure) {
  const track = stream.getAudioTracks()[0];
  const reader = new MediaStreamTrackProcessor({ track, maxBufferSize: MAX_QUEUED_FRAMES }).readable.getReader();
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
      onBlock(samples, null);
    }
  })();
  return () => {
    stopped = true;
    reader.cancel().catch(() => {});
  };
}

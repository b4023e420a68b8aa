// Live capture straight from the microphone's track: a MediaStreamTrackProcessor's stream of the
// capture's own frames (1024 samples at 44.1 kHz through PulseAudio), without the passage into an
// audio context, which costs about 18 ms more. The stream is transferred to the detector's worker
// and read there (track_frames.js): it keeps flowing while the page thread is busy, which a
// stream read on the page would not. Chromium makes no processor inside a worker and transfers
// no track, so the page makes it and hands over its stream.

// The frames the processor holds while its reader is behind: ten seconds of the shortest frames
// that a capture delivers (10 ms), more of longer ones. Beyond them it drops the oldest.
export const QUEUED_FRAMES = 1000;

// The capture's rate, or null when this path cannot run here.
export function trackCaptureRate(stream) {
  if (typeof window.MediaStreamTrackProcessor !== 'function') return null;
  return stream.getAudioTracks()[0]?.getSettings().sampleRate ?? null;
}

// The stream of the frames of `stream`'s track, to be transferred.
export function trackFrames(stream) {
  const track = stream.getAudioTracks()[0];
  return new MediaStreamTrackProcessor({ track, maxBufferSize: QUEUED_FRAMES }).readable;
}

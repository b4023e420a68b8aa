// The audio context that listening runs in, held here because another room uses it too: the
// converter decodes with it while it runs, rather than open a second context beside it.
let live = null;

// The live context while listening runs or is starting, else null.
export function liveAudioContext() {
  return live;
}

// A new context, which becomes the live one.
export function openLiveAudioContext() {
  const Context = window.AudioContext ?? window.webkitAudioContext;
  live = new Context();
  return live;
}

// Closes the live context, if there is one.
export function closeLiveAudioContext() {
  live?.close();
  live = null;
}

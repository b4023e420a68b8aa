// The engine's WebAssembly instance. The module is small, so it is compiled synchronously while
// the page logic starts: everything after it can then use the engine at once.
import engineBase64 from 'mivo-engine.wasm';

let exports = null;

function instantiate() {
  const bytes = Uint8Array.from(atob(engineBase64), (c) => c.charCodeAt(0));
  const instance = new WebAssembly.Instance(new WebAssembly.Module(bytes), {});
  instance.exports._initialize();
  return instance.exports;
}

export function wasm() {
  if (!exports) exports = instantiate();
  return exports;
}

// Views over linear memory, made afresh for each use: memory may grow and detach older views.
export function f32(pointer, length) {
  return new Float32Array(wasm().memory.buffer, pointer, length);
}

export function f64(pointer, length) {
  return new Float64Array(wasm().memory.buffer, pointer, length);
}

export function u8(pointer, length) {
  return new Uint8Array(wasm().memory.buffer, pointer, length);
}

// Recordings and conversions make detectors and trackers of their own: each engine object goes
// back to the engine's memory once its JS owner is gone.
const released = new FinalizationRegistry(({ destroy, handle }) => wasm()[destroy](handle));

export function engineObject(owner, create, destroy) {
  const handle = wasm()[create]();
  released.register(owner, { destroy, handle });
  return handle;
}

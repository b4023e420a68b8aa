// The engine's WebAssembly instance, one per thread. The page compiles the module it carries once,
// synchronously while its logic starts, so everything after can use the engine at once; each
// conversion worker is handed that compiled module and starts an instance of its own.
import engineBase64 from 'mivo-engine.wasm';

let compiled = null;
let exports = null;

export function engineModule() {
  compiled ??= new WebAssembly.Module(Uint8Array.from(atob(engineBase64), (c) => c.charCodeAt(0)));
  return compiled;
}

export function startEngine(module) {
  const instance = new WebAssembly.Instance(module, {});
  instance.exports._initialize();
  exports = instance.exports;
}

export function wasm() {
  if (!exports) startEngine(engineModule());
  return exports;
}

// Views over linear memory, made afresh for each use: memory may grow and detach older views.
export function f32(pointer, length) {
  return new Float32Array(wasm().memory.buffer, pointer, length);
}

export function f64(pointer, length) {
  return new Float64Array(wasm().memory.buffer, pointer, length);
}

export function i32(pointer, length) {
  return new Int32Array(wasm().memory.buffer, pointer, length);
}

export function u8(pointer, length) {
  return new Uint8Array(wasm().memory.buffer, pointer, length);
}

// Recordings and conversions make detectors and trackers of their own: each engine object goes
// back to the engine's memory once its JS owner is gone.
const released = new FinalizationRegistry(({ destroy, handle }) => wasm()[destroy](handle));
const destroyers = new WeakMap();

export function engineObject(owner, create, destroy) {
  const handle = wasm()[create]();
  released.register(owner, { destroy, handle }, owner);
  destroyers.set(owner, destroy);
  return handle;
}

// Gives an engine object's memory back at once, where it is large and its owner is done with it;
// the owner's handle is no use after.
export function releaseEngineObject(owner) {
  released.unregister(owner);
  wasm()[destroyers.get(owner)](owner.handle);
}

// The kinds of message that the engine's tracker sends and its event records hold, numbered as the
// engine numbers them, by the names that the page's note events give them.
import { wasm } from './wasm.js';

let numbers = null; // { on, off, control, bend }: each kind's number
let names = null; // each kind's name, at its number

// Asked of the engine at the first use, once the thread's engine has started.
function learnKinds() {
  const w = wasm();
  numbers = { on: w.message_kind_on(), off: w.message_kind_off(), control: w.message_kind_control(), bend: w.message_kind_bend() };
  names = [];
  for (const [name, number] of Object.entries(numbers)) names[number] = name;
}

export function kindNumber(name) {
  if (!numbers) learnKinds();
  return numbers[name];
}

export function kindName(number) {
  if (!names) learnKinds();
  return names[number];
}

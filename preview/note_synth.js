// The preview's small synthesiser: a note is a triangle wave at its pitch, as loud as its
// velocity, with a short rise and fall so that bars that touch do not click. A triangle's
// overtones are faint, so a wrong note stands out against the original audio.

const RISE = 0.005;
const FALL = 0.04;
// Several notes may overlap at a bar's edge; this leaves room under full scale.
const LOUDEST = 0.25;

export const frequencyOf = (note) => 440 * 2 ** ((note - 69) / 12);

// Plays one note into `destination` from context time `when` for `seconds`.
export function playNote(context, destination, note, velocity, when, seconds) {
  const tone = new OscillatorNode(context, { type: 'triangle', frequency: frequencyOf(note) });
  const level = new GainNode(context, { gain: 0 });
  const peak = (LOUDEST * velocity) / 127;
  const release = when + Math.max(seconds, RISE);
  level.gain.setValueAtTime(0, when);
  level.gain.linearRampToValueAtTime(peak, when + RISE);
  level.gain.setValueAtTime(peak, release);
  level.gain.linearRampToValueAtTime(0, release + FALL);
  tone.connect(level).connect(destination);
  tone.start(when);
  tone.stop(release + FALL);
}

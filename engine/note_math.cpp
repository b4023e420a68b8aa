/*
 * Stateless note arithmetic; the detector's window sizing and the tracker's rounding both rest on
 * it.
 */
#include "engine/note_math.h"

#include <array>
#include <cmath>

namespace mivo {

double midiNoteFromFrequency(double freq) { return A4_MIDI + 12.0 * std::log2(freq / A4_FREQ); }

std::string noteNameFromMidiNote(std::int64_t n) {
  static constexpr std::array<const char*, 12> kNames = {"C",  "C#", "D",  "D#", "E",  "F",
                                                         "F#", "G",  "G#", "A",  "A#", "B"};
  // The remainder keeps the sign of n, so -1 gives -1 and is lifted to 11; the octave division is
  // then exact: (-1 - 11) / 12 - 1 = -2.
  std::int64_t pitchClass = n % 12;
  if (pitchClass < 0) pitchClass += 12;
  const std::int64_t octave = (n - pitchClass) / 12 - 1;
  return std::string(kNames[static_cast<std::size_t>(pitchClass)]) + std::to_string(octave);
}

// n must not exceed 2^62, the largest power of two the type holds.
std::int64_t nextPowerOfTwo(std::int64_t n) {
  std::int64_t p = 1;
  while (p < n) p *= 2;
  return p;
}

double roundHalfUp(double x) {
  // floor(x + 0.5) would round 0.49999999999999994 up, because the addition itself rounds;
  // the fractional part x - floor(x) is always exact.
  const double whole = std::floor(x);
  if (!std::isfinite(whole)) return x;
  return (x - whole >= 0.5) ? whole + 1.0 : whole;
}

}  // namespace mivo

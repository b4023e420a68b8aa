// Note arithmetic shared by the detector's consumers: frequency to note, note names, rounding.
#pragma once

#include <cstdint>
#include <string>

namespace mivo {

inline constexpr double A4_FREQ = 440.0;
inline constexpr int A4_MIDI = 69;

// The exact (fractional) MIDI note of a frequency; 440 Hz is exactly 69.
double midiNoteFromFrequency(double freq);

// Sharps only, octave by floor division: 60 is "C4", -1 is "B-2".
std::string noteNameFromMidiNote(std::int64_t n);

// Smallest power of two not below n; 0 and 1 give 1.
std::int64_t nextPowerOfTwo(std::int64_t n);

// Nearest integer, an exact half toward positive infinity (2.5 -> 3, -2.5 -> -2). Returned as a
// double so that callers can range-check before converting; infinities and NaN pass through.
double roundHalfUp(double x);

}  // namespace mivo

// Keys and scales that the sent notes are held to, and their names as the page and mivo-convert
// spell them.
#pragma once

#include <optional>
#include <string_view>

namespace mivo {

enum class ScaleType { Chromatic, Major, Minor, HarmonicMinor, PentatonicMajor, PentatonicMinor, Blues };

// "C" to "B" with sharps or flats ("Bb", "Eb"), any case, to the pitch class 0 to 11.
std::optional<int> scaleKeyFromName(std::string_view name);

// "chromatic", "major", "minor" (natural), "harmonic-minor", "pentatonic-major",
// "pentatonic-minor", "blues", any case.
std::optional<ScaleType> scaleTypeFromName(std::string_view name);

// The note of the scale on `key` nearest to a finite exact note. An exact tie between two scale
// notes goes to the upper one, as every rounding here takes an exact half upward; with the
// chromatic scale this is the nearest note. Returned as a double, as roundHalfUp's result is, so
// that callers can range-check before converting.
double nearestScaleNote(double exactMidi, int key, ScaleType type);

}  // namespace mivo

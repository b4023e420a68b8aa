#include "engine/scale.h"

#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <string>

#include "engine/note_math.h"

namespace mivo {

namespace {

// Bit k is set when the scale holds the pitch class k semitones above its key.
constexpr std::uint16_t maskOf(std::initializer_list<int> steps) {
  std::uint16_t mask = 0;
  for (const int step : steps) mask = static_cast<std::uint16_t>(mask | 1u << step);
  return mask;
}

struct NamedScale {
  std::string_view name;
  ScaleType type;
  std::uint16_t steps;
};

constexpr std::array<NamedScale, 7> kScales{{
    {"chromatic", ScaleType::Chromatic, 0xFFF},
    {"major", ScaleType::Major, maskOf({0, 2, 4, 5, 7, 9, 11})},
    {"minor", ScaleType::Minor, maskOf({0, 2, 3, 5, 7, 8, 10})},
    {"harmonic-minor", ScaleType::HarmonicMinor, maskOf({0, 2, 3, 5, 7, 8, 11})},
    {"pentatonic-major", ScaleType::PentatonicMajor, maskOf({0, 2, 4, 7, 9})},
    {"pentatonic-minor", ScaleType::PentatonicMinor, maskOf({0, 3, 5, 7, 10})},
    {"blues", ScaleType::Blues, maskOf({0, 3, 5, 6, 7, 10})},
}};

std::string lowerCase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

bool holds(int key, ScaleType type, int note) {
  const int step = ((note - key) % 12 + 12) % 12;
  return (kScales[static_cast<std::size_t>(type)].steps >> step & 1u) != 0;
}

}  // namespace

std::optional<int> scaleKeyFromName(std::string_view name) {
  static constexpr std::string_view kLetters = "cdefgab";
  static constexpr int kNaturals[] = {0, 2, 4, 5, 7, 9, 11};
  const std::string lower = lowerCase(name);
  if (lower.empty() || lower.size() > 2) return std::nullopt;
  const std::size_t letter = kLetters.find(lower[0]);
  if (letter == std::string_view::npos) return std::nullopt;
  int key = kNaturals[letter];
  if (lower.size() == 2) {
    if (lower[1] == '#') {
      key += 1;
    } else if (lower[1] == 'b') {
      key += 11;
    } else {
      return std::nullopt;
    }
  }
  return key % 12;
}

std::optional<ScaleType> scaleTypeFromName(std::string_view name) {
  const std::string lower = lowerCase(name);
  for (const NamedScale& scale : kScales) {
    if (scale.name == lower) return scale.type;
  }
  return std::nullopt;
}

double nearestScaleNote(double exactMidi, int key, ScaleType type) {
  if (type == ScaleType::Chromatic) return roundHalfUp(exactMidi);
  // No scale leaves a gap wider than three semitones, so its nearest note lies within one and a
  // half of the pitch: among the four whole notes from just below the pitch's floor up.
  const double floor = std::floor(exactMidi);
  double best = floor - 1;
  double bestDistance = INFINITY;
  for (double note = floor - 1; note <= floor + 2; note += 1) {
    const double distance = std::abs(exactMidi - note);
    // Going upward, an equal distance replaces the lower note: a tie goes up.
    if (holds(key, type, static_cast<int>(note)) && distance <= bestDistance) {
      best = note;
      bestDistance = distance;
    }
  }
  return best;
}

}  // namespace mivo

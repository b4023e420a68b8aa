/*
 * Looks meters up by exact name and derives the file's clock from its tempo.
 */
#include "midi/file_tempo.h"

#include <array>
#include <cmath>
#include <utility>

namespace mivo {

std::optional<Meter> meterFromName(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, Meter>, 4> kMeters{{
      {"2/4", {2, 4}}, {"3/4", {3, 4}}, {"4/4", {4, 4}}, {"6/8", {6, 8}}}};
  for (const auto& [text, meter] : kMeters) {
    if (text == name) return meter;
  }
  return std::nullopt;
}

int microsecondsPerQuarter(double bpm) { return static_cast<int>(std::lround(60'000'000.0 / bpm)); }

// Uses the rounded microseconds: 130 bpm gives 461,538, so the rate is about 1,040.001 ticks a
// second, not 1,040.
double ticksPerSecond(double bpm) { return kMidiTicksPerQuarter * 1'000'000.0 / microsecondsPerQuarter(bpm); }

}  // namespace mivo

// The tempo and time signature a MIDI file is written at. The file's notes keep their times in
// seconds at any tempo; the tempo decides which beat each falls on for a program that reads beats.
#pragma once

#include <optional>
#include <string_view>

namespace mivo {

// The file's clock by default, which every file had before it could have a tempo.
inline constexpr int kMidiTicksPerQuarter = 480;
inline constexpr int kMidiBpm = 120;
inline constexpr double kMidiTicksPerSecond = kMidiTicksPerQuarter * kMidiBpm / 60.0;

inline constexpr double kLowestBpm = 20;
inline constexpr double kHighestBpm = 300;

struct Meter {
  int beats = 4;  // the numerator
  int unit = 4;   // the note value of a beat: 4 or 8

  friend bool operator==(const Meter&, const Meter&) = default;
};

// "2/4", "3/4", "4/4" or "6/8".
std::optional<Meter> meterFromName(std::string_view name);

struct FileTempo {
  double bpm = kMidiBpm;
  // Written as the file's Time Signature event when set; a file at the default tempo without a
  // grid has none, as it always had.
  std::optional<Meter> meter;
};

// The Set Tempo event's microseconds per quarter note, whole as the event holds them.
int microsecondsPerQuarter(double bpm);

// Ticks per second at the tempo the file states, so that a note's time in seconds is kept
// exactly as the file's tempo event gives it back.
double ticksPerSecond(double bpm);

}  // namespace mivo

// Command-line options of mivo-convert.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/detection_settings.h"
#include "midi/beat_placement.h"

namespace mivo {

struct ConvertOptions {
  DetectionControls controls;
  double lowestHz = kDefaultMinFrequencyHz;  // the lowest fundamental the detector's window is sized for
  bool printHops = false;
  bool printEvents = false;
  bool clean = false;     // notes placed where they sound, strays taken out
  BeatChoice beats;       // the file's tempo, time signature and grid
  bool liveClean = false; // the notes a MIDI port gets with Clean Up Notes on
  bool toStdout = false;  // the one file's MIDI bytes go to standard output
  bool quiet = false;     // errors only
  bool help = false;
  bool version = false;
  std::optional<std::string> outputDir;
  int threads = 1;
  std::vector<std::string> files;
};

struct ParsedOptions {
  ConvertOptions options;
  std::string error;  // empty when the arguments are valid
};

ParsedOptions parseConvertOptions(const std::vector<std::string>& args, int defaultThreads);

extern const char* const kConvertUsage;

}  // namespace mivo

// What the newest samples tell the live note rules: the pitch read from the shortest window that
// holds enough periods of it, and the level of the newest few milliseconds.
#pragma once

#include <span>

#include "engine/detection_settings.h"
#include "engine/hop_result.h"
#include "engine/live_rules.h"

namespace mivo {

struct HopReading {
  bool voiced = false;
  double frequencyHz = 0;  // 0 when not voiced
  double rms = 0;          // the level of the window the pitch was read from (of the full one when not voiced)
  double level = 0;        // the level of the newest samples
  int windowSize = 0;      // the window the pitch was read from
};

// The detector's newest window and the tails of the newest samples: sizes and results, longest
// first (the full window first). levelSize: the window whose level the reading carries (the
// shortest one when none has that size).
struct HopAnalyses {
  std::span<const HopResult> results;
  std::span<const int> sizes;
  int levelSize = 0;
};

// A window's pitch stands when the window is voiced by the settings (a tail's confidence within
// the rules' allowance of theirs) and holds the rules' periods needed; the shortest such window
// gives the reading, since it holds the least of any note before.
HopReading readHop(const HopAnalyses& analyses, double sampleRate, const DetectionSettings& settings,
                   const LiveRules& rules);

}  // namespace mivo

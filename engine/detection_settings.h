// The detection settings record and its derivation from the detection controls.
#pragma once

#include "engine/scale.h"

namespace mivo {

// The lowest fundamental the detector's window is sized for unless the user asks for a higher one:
// it reaches a bass voice's lowest notes, at the price of the longest window.
inline constexpr double kDefaultMinFrequencyHz = 60;

struct DetectionSettings {
  double noiseGate = 0.01;           // linear amplitude; a quieter hop is unvoiced
  double minConfidence = 0.85;       // a less confident hop is unvoiced
  double pitchToleranceCents = 35;   // widest deviation that still counts as stable
  int attackHops = 2;                // stable hops before a note-on
  int releaseHops = 4;               // unvoiced hops that end a sounding note
  int transposeSemitones = 0;
  int midiChannel = 1;               // 1 to 16, as the user counts
  bool fixedVelocity = false;
  int fixedVelocityValue = 100;
  int scaleKey = 0;                  // pitch class of the key, 0 (C) to 11 (B)
  ScaleType scaleType = ScaleType::Chromatic;  // the notes that are sent; chromatic holds every note
  int pitchBendRange = 0;            // semitones, 0 (no pitch bend) to 24
};

// The controls' values as the page reads them; defaults are the controls' own.
struct DetectionControls {
  double sensitivity = 0.5;  // 0 to 1
  double gateDb = -40;       // -60 to -10
  int transpose = 0;         // -24 to 24
  int midiChannel = 1;       // 1 to 16
  bool fixedVelocity = false;
  int fixedVelocityValue = 100;  // 1 to 127
  int scaleKey = 0;               // 0 to 11
  ScaleType scaleType = ScaleType::Chromatic;
  int pitchBendRange = 0;         // 0 to 24
};

DetectionSettings settingsFromControls(const DetectionControls& controls);

}  // namespace mivo

/*
 * Turns control positions into the detector's units; sensitivity alone drives confidence,
 * tolerance and attack, so raising it never tightens any of them.
 */
#include "engine/detection_settings.h"

#include <cmath>

namespace mivo {

DetectionSettings settingsFromControls(const DetectionControls& c) {
  DetectionSettings s;
  // Decibels to linear amplitude: -40 gives 0.01.
  s.noiseGate = std::pow(10.0, c.gateDb / 20.0);
  // Sensitivity 0.5 gives 0.85, 35 cents and 2 attack hops.
  s.minConfidence = 0.95 - c.sensitivity * 0.20;
  s.pitchToleranceCents = 20 + c.sensitivity * 30;
  s.attackHops = c.sensitivity < 0.5 ? 4 : 2;
  s.releaseHops = 4;
  s.transposeSemitones = c.transpose;
  s.midiChannel = c.midiChannel;
  s.fixedVelocity = c.fixedVelocity;
  s.fixedVelocityValue = c.fixedVelocityValue;
  s.scaleKey = c.scaleKey;
  s.scaleType = c.scaleType;
  s.pitchBendRange = c.pitchBendRange;
  return s;
}

}  // namespace mivo

/*
 * Works through decibels: an RMS of 0.1 is -20 dB, half the range, so 63 + 1 = 64.
 */
#include "engine/velocity.h"

#include <algorithm>
#include <cmath>

#include "engine/note_math.h"

namespace mivo {

int velocityFromRms(double rms) {
  // The floor keeps silence away from log10(0).
  const double db = 20 * std::log10(std::max(rms, 0.000001));
  const double normalised = std::clamp((db + 40) / 40, 0.0, 1.0);
  return static_cast<int>(std::clamp(roundHalfUp(normalised * 126) + 1, 1.0, 127.0));
}

}  // namespace mivo

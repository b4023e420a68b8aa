/*
 * Settles the level first, whether or not a pitch is found, then tries the windows from shortest
 * to longest; the first that passes supplies the pitch, rms and window size. Without results the
 * reading keeps its defaults.
 */
#include "engine/hop_reading.h"

#include <cmath>

namespace mivo {

HopReading readHop(const HopAnalyses& a, double sampleRate, const DetectionSettings& settings,
                   const LiveRules& rules) {
  HopReading reading;
  const std::size_t count = a.results.size();
  if (count == 0) return reading;
  reading.rms = a.results[0].rms;
  reading.level = a.results[count - 1].rms;
  for (std::size_t i = 0; i < count; ++i) {
    if (a.sizes[i] == a.levelSize) reading.level = a.results[i].rms;
  }
  for (std::size_t i = count; i-- > 0;) {
    const HopResult& r = a.results[i];
    // The full window stands on the detector's own terms, whatever the period.
    const bool tail = i > 0;
    const double confidenceNeeded = settings.minConfidence - (tail ? rules.tailConfidenceAllowance : 0);
    const bool voiced = r.hasPitch && r.confidence >= confidenceNeeded && r.rms >= settings.noiseGate &&
                        r.frequencyHz > 0 && std::isfinite(r.frequencyHz);
    // Multiplied out, this compares periods held with periods needed: 1024 samples of 100 Hz at
    // 48000 hold about 2.1.
    if (!voiced || (tail && a.sizes[i] * r.frequencyHz < rules.periodsNeeded * sampleRate)) continue;
    reading.voiced = true;
    reading.frequencyHz = r.frequencyHz;
    reading.rms = r.rms;
    reading.windowSize = a.sizes[i];
    break;
  }
  return reading;
}

}  // namespace mivo
